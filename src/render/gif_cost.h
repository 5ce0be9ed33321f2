#pragma once
// Where a GIF's bytes go: the part every file has once (header, screen
// descriptor, global colour table, extensions before the first image,
// trailer) and the bytes of each image (its graphic control extension, image
// descriptor, local colour table and LZW data). The size estimate measures
// the first image's cost and the cost of the images after it this way.
#include <QByteArray>
#include <optional>
#include <vector>

namespace morvane::render {

struct GifCost {
    long long fixed = 0;            // bytes that belong to no image
    std::vector<long long> images;  // bytes of each image, in order
    long long total() const;
};

// Reads the block structure of `gif`; nothing when it is not a well-formed
// GIF (a block runs past the end, an unknown block, no trailer).
std::optional<GifCost> gif_cost(const QByteArray& gif);

}  // namespace morvane::render

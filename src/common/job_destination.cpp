#include "common/job_destination.h"

#include "common/file_replace.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace morvane {

namespace {

struct Pending {
    QString destination;
    QString scratch;
};

struct Owner {
    unsigned long long id = 0;
    std::atomic<bool>* stop = nullptr;  // the owning job's flag; lives while the claim does
};

struct Claims {
    std::mutex mutex;                               // guards everything below
    std::map<QString, Owner> owner;                 // destination -> the claim that owns it
    std::map<unsigned long long, Pending> pending;  // claims with an unfinished scratch file
    unsigned long long next_id = 1;
};

Claims& claims() {
    static Claims* c = new Claims;  // never destroyed: job threads may outlive statics
    return *c;
}

QString normal(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

void remove_quietly(const QString& path) {
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(path.toStdU16String()), ec);
}

// Removes `p.scratch` when the rule allows it. Called with the lock held.
void drop_scratch(const Claims& c, unsigned long long id, const Pending& p) {
    if (p.scratch.isEmpty()) return;
    if (p.scratch == p.destination) {
        const auto it = c.owner.find(p.destination);
        if (it == c.owner.end() || it->second.id != id) return;  // a newer job's file now
    }
    remove_quietly(p.scratch);
}

}  // namespace

DestinationClaim::DestinationClaim(const QString& destination, std::atomic<bool>& stop)
    : _destination(normal(destination)) {
    Claims& c = claims();
    std::lock_guard lock(c.mutex);
    _id = c.next_id++;
    Owner& o = c.owner[_destination];
    if (o.stop) o.stop->store(true);  // the earlier job loses the path: it stops
    o = Owner{_id, &stop};
}

DestinationClaim::~DestinationClaim() {
    abandon();
    Claims& c = claims();
    std::lock_guard lock(c.mutex);
    const auto it = c.owner.find(_destination);
    if (it != c.owner.end() && it->second.id == _id) c.owner.erase(it);
}

QString DestinationClaim::part_path() const {
    const QFileInfo fi(_destination);
    return fi.dir().filePath(QStringLiteral(".%1.%2.part").arg(fi.fileName()).arg(_id));
}

bool DestinationClaim::owned() const {
    Claims& c = claims();
    std::lock_guard lock(c.mutex);
    const auto it = c.owner.find(_destination);
    return it != c.owner.end() && it->second.id == _id;
}

bool DestinationClaim::while_owned(const std::function<void()>& act) const {
    Claims& c = claims();
    std::lock_guard lock(c.mutex);
    const auto it = c.owner.find(_destination);
    if (it == c.owner.end() || it->second.id != _id) return false;
    act();
    return true;
}

void DestinationClaim::writing(const QString& scratch) {
    Claims& c = claims();
    std::lock_guard lock(c.mutex);
    c.pending[_id] = Pending{_destination, normal(scratch)};
}

void DestinationClaim::finished_writing() {
    Claims& c = claims();
    std::lock_guard lock(c.mutex);
    c.pending.erase(_id);
}

bool DestinationClaim::commit(const QString& part, const std::atomic<bool>& stop, QString& error) {
    error.clear();
    Claims& c = claims();
    {
        std::lock_guard lock(c.mutex);
        const auto it = c.owner.find(_destination);
        // A newer claim sets this job's stop flag under this lock, so neither
        // can slip between the check and the rename.
        if (it != c.owner.end() && it->second.id == _id && !stop.load()) {
            error = put_in_place(part, _destination);
            c.pending.erase(_id);
            return error.isEmpty();
        }
    }
    abandon();
    remove_quietly(part);
    return false;
}

void DestinationClaim::abandon() {
    Claims& c = claims();
    std::lock_guard lock(c.mutex);
    const auto it = c.pending.find(_id);
    if (it == c.pending.end()) return;
    drop_scratch(c, _id, it->second);
    c.pending.erase(it);
}

void abandon_destinations() {
    Claims& c = claims();
    std::lock_guard lock(c.mutex);
    for (const auto& [id, p] : c.pending) drop_scratch(c, id, p);
    c.pending.clear();
}

}  // namespace morvane

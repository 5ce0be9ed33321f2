#pragma once
// Who may write a job's destination file: one rule for every job that writes
// a file (the GIF export, the preview proxy).
//
// - A job claims its destination when its run begins. The latest claim owns
//   the path; an earlier job of the same path loses it at once, and losing it
//   cancels that job (its stop flag is set). Nobody waits: a new export of a
//   path starts while the cancelled one is still inside a long step.
// - A job creates, replaces or removes the destination only while its claim
//   owns it, and does so under the registry's lock (`while_owned`), so that it
//   never interleaves with a newer claim of the same path.
// - The file a job writes before its work is complete (its `scratch`: the
//   destination itself, or a part file of its own beside it) is removed when
//   the job ends without success, and by the quit sequence when the job is
//   still running as the process ends. A scratch file that is the destination
//   is removed only while the claim owns it; a part file of its own always.
//
// Paths are compared in their absolute, cleaned form. The registry is made
// once and never destroyed: a late job thread may still use it while the
// program's static objects go away. Every member is for the job's own thread.
#include <QString>
#include <atomic>
#include <functional>

namespace morvane {

class DestinationClaim {
public:
    // Claims `destination` for the job whose stop flag is `stop`, taking it
    // from any earlier claim and setting that claim's stop flag. `stop` must
    // outlive the claim.
    DestinationClaim(const QString& destination, std::atomic<bool>& stop);
    // Ends the claim; removes the scratch file when it is still pending (the
    // job ended without finishing it), under the rule above.
    ~DestinationClaim();
    DestinationClaim(const DestinationClaim&) = delete;
    DestinationClaim& operator=(const DestinationClaim&) = delete;

    const QString& destination() const { return _destination; }
    // A part file name beside the destination that belongs to this claim
    // alone, hidden: "." + the destination's name + "." + a number + ".part".
    QString part_path() const;
    // Whether no newer claim has taken the destination.
    bool owned() const;
    // Runs `act` under the registry's lock when the claim still owns the
    // destination; answers whether it ran. `act` may throw; the lock is let go.
    bool while_owned(const std::function<void()>& act) const;
    // From now on `scratch` holds unfinished work of this job (call it before
    // the file is created).
    void writing(const QString& scratch);
    // The scratch file is complete (or renamed into place): it stays.
    void finished_writing();
    // Puts the complete scratch file `part` in place of the destination by a
    // rename (common/file_replace.h), under the registry's lock while the
    // claim still owns the path and `stop` is not set, and marks the writing
    // finished. Answers false when it did not rename: a newer claim owns the
    // path or the job was cancelled (`error` stays empty), or the rename
    // failed (`error` says why). The part file is removed in every case but
    // success; the destination is never touched then.
    bool commit(const QString& part, const std::atomic<bool>& stop, QString& error);
    // Removes the scratch file now, under the rule above, and forgets it.
    void abandon();

private:
    QString _destination;  // absolute, cleaned
    unsigned long long _id = 0;
};

// The quit sequence's part: removes the scratch file of every claim whose job
// has not finished it, under the rule above. Any thread.
void abandon_destinations();

}  // namespace morvane

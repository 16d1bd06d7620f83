// What a step of the host's work came to: a kind that callers decide on, and the one-line reason
// a user reads. Decisions are taken on the kind, never on the reason's text.
#pragma once

#include <string>
#include <utility>

enum StatusKind {
    kStatusDone,
    kStatusFailed,      // the reason says why
    kStatusOutOfMemory, // the reason is "out of memory"
    kStatusNameTaken,   // something exists already under the name a new file or folder was to get
};

struct HostStatus {
    StatusKind kind;
    std::string reason; // empty when done
};

inline HostStatus DoneStatus() {
    return HostStatus{kStatusDone, std::string()};
}

inline HostStatus FailedStatus(std::string reason) {
    return HostStatus{kStatusFailed, std::move(reason)};
}

inline HostStatus OutOfMemoryStatus() {
    return HostStatus{kStatusOutOfMemory, "out of memory"};
}

inline HostStatus NameTakenStatus(std::string reason) {
    return HostStatus{kStatusNameTaken, std::move(reason)};
}

inline int StatusIsDone(const HostStatus& status) {
    return status.kind == kStatusDone;
}

#pragma once
// Locks asked of a file system that refuses every one with the same error (FileLockCalls): what
// an open or an edit says where the recording's file system cannot lock files. Header-only.
#include "platform/FileLock.h"

class FailingLocks : public FileLockCalls {
public:
    explicit FailingLocks(int error) : m_error(error) {}
    int Flock(int /*descriptor*/, int /*operation*/) const override { return m_error; }

private:
    int m_error;
};

#pragma once
// Hands out the reader of the recording a client session replays.
#include <memory>

namespace KorvantePublic {
class HdfReader;
}

class HdfReaderGetter {
public:
    virtual ~HdfReaderGetter() = default;
    virtual std::shared_ptr<KorvantePublic::HdfReader> GetHdfReader() = 0;
};

// Where a result holder meets a live device buffer: the buffer is handed on as a plain frame
// source together with its shared property set.
#include "acquisition/BufferHandler.h"
#include "computation/RawData.h"

void RawData::SetBufferSource(const std::shared_ptr<BufferHandler>& buffer) {
    SetBufferSource(buffer, buffer ? buffer->ShareProperties() : nullptr);
}

#include "backup/archive_internal.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>

namespace backup {

Deflater::Deflater(Encoder encoder, int level) {
    if (encoder == Encoder::Libdeflate) {
        // Its window is 32 KiB too; zlib's "default" is its level 6.
        fast_ = libdeflate_alloc_compressor(level < 0 ? 6 : std::min(level, 12));
        ready_ = fast_ != nullptr;
        return;
    }
    z_ = new z_stream{};
    // Window 15 and memory level 8: what every reader of the format expects to inflate.
    ready_ = deflateInit2(z_, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

Deflater::~Deflater() {
    if (fast_) libdeflate_free_compressor(fast_);
    if (z_ && ready_) deflateEnd(z_);
    delete z_;
}

std::int32_t Deflater::encode(const unsigned char* in, std::size_t n, unsigned char* out) {
    if (!ready_) return 0;
    if (fast_) {
        // 0 when the stream does not fit in the area: the chunk goes in as it is.
        auto size = libdeflate_zlib_compress(fast_, in, n, out, format::kChunk);
        return size > 0 ? static_cast<std::int32_t>(size) : -static_cast<std::int32_t>(n);
    }
    if (deflateReset(z_) != Z_OK) return 0;
    z_->next_in = const_cast<unsigned char*>(in);
    z_->avail_in = static_cast<uInt>(n);
    z_->next_out = out;
    z_->avail_out = static_cast<uInt>(format::kChunk);
    int rc = deflate(z_, Z_FINISH);
    if (rc == Z_STREAM_END) return static_cast<std::int32_t>(format::kChunk - z_->avail_out);
    // The stream did not finish inside the area: the chunk goes in as it is.
    if (rc == Z_OK || rc == Z_BUF_ERROR) return -static_cast<std::int32_t>(n);
    return 0;
}

Inflater::Inflater() : z_(new z_stream{}) {
    ready_ = inflateInit(z_) == Z_OK;
}

Inflater::~Inflater() {
    if (ready_) inflateEnd(z_);
    delete z_;
}

std::optional<std::size_t> Inflater::decode(const unsigned char* in, std::size_t n,
                                            unsigned char* out) {
    if (!ready_ || inflateReset(z_) != Z_OK) return std::nullopt;
    z_->next_in = const_cast<unsigned char*>(in);
    z_->avail_in = static_cast<uInt>(n);
    z_->next_out = out;
    z_->avail_out = static_cast<uInt>(format::kChunk);
    // Anything but a finished stream (a full area included) is a damaged block.
    if (inflate(z_, Z_FINISH) != Z_STREAM_END) return std::nullopt;
    return format::kChunk - z_->avail_out;
}

} // namespace backup

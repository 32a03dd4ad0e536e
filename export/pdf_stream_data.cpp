#include "export/pdf_stream_data.h"

#include <algorithm>
#include <qpdf/Pipeline.hh>

namespace cals::exports {

namespace {

// Thrown into qpdf's decoding, which gives up on the stream there.
struct EnoughData {};

class BoundedSink : public Pipeline {
  public:
    BoundedSink(std::size_t limit, std::vector<uint8_t>& data)
        : Pipeline("bounded stream data", nullptr), limit_(limit), data_(data) {}

    void write(unsigned char const* bytes, std::size_t count) override {
        const std::size_t room = limit_ - data_.size();
        data_.insert(data_.end(), bytes, bytes + std::min(room, count));
        if (count > room) {
            full_ = true;
            throw EnoughData{};
        }
    }
    void finish() override {}
    bool full() const { return full_; }

  private:
    std::size_t limit_;
    std::vector<uint8_t>& data_;
    bool full_ = false;
};

}  // namespace

StreamRead readStreamData(QPDFObjectHandle stream, qpdf_stream_decode_level_e level,
                          std::size_t limit, std::vector<uint8_t>& data) {
    data.clear();
    // Asked without a pipeline first: of a filter qpdf cannot undo, it would give the bytes
    // as stored.
    bool filterable = false;
    stream.pipeStreamData(nullptr, &filterable, 0, level, true, false);
    if (!filterable) return StreamRead::unfiltered;
    BoundedSink sink(limit, data);
    bool filtered = false;
    bool whole = false;
    try {
        whole = stream.pipeStreamData(&sink, &filtered, 0, level, true, false);
    } catch (const EnoughData&) {
    } catch (const std::exception&) {
        return StreamRead::broken;
    }
    if (sink.full()) return StreamRead::cut;
    return whole ? StreamRead::whole : StreamRead::broken;
}

}  // namespace cals::exports

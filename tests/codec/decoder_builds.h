// Every build of the decoder this processor can run, for the tests that hold them to the same
// results. The portable build comes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/decode_variants.h"
#include "codec/g4codec.h"

namespace oracle {

using Decoder = g4::Status (*)(const uint8_t*, std::size_t, int32_t, int32_t, uint8_t*, std::size_t,
                               g4::DecodeProgress*);

struct DecoderBuild {
    const char* name;
    Decoder decode;
};

inline std::vector<DecoderBuild> decoderBuilds() {
    std::vector<DecoderBuild> builds = {
        {"portable", g4::variants::decodePortable},
        {"code by code", g4::variants::decodeCodeByCode},
    };
    if (g4::variants::processorCountsLeadingZeros()) {
        builds.push_back({"lzcnt", g4::variants::decodeCountingLeadingZeros});
    }
    return builds;
}

}  // namespace oracle

/*
 * Loads a file in two steps: code shared with the core finds where the coded data lies, then the
 * host's codec decodes it from the same handle into the request's bitmap. loadFile identifies the
 * file and picks a loader. Type 1 goes straight to g4Load; the two tiled loaders count tiles,
 * obtain arrays for that count, locate the pieces, fill the arrays and meet in decodeTiles.
 * Locating must come before filling, because the offsets are made relative to the descriptor's
 * dataOffset.
 */
#include "filter/host_loads.h"

#include <vector>

#include "cals/cals_header_reader.h"
#include "dispatch/file_identification.h"
#include "g4tile/g4tile_format.h"
#include "g4tile/g4tile_locate.h"
#include "host/codec_service.h"
#include "host/file_service_stream.h"
#include "host/orientation.h"
#include "host/working_memory.h"
#include "oda/cals_tiled_locate.h"

namespace {

// The codec's per-tile arrays, in the filter's working memory as the host expects them:
// offsets count from the descriptor's dataOffset.
class HostTileArrays {
  public:
    HostTileArrays() = default;
    // A copy would release the same blocks a second time.
    HostTileArrays(const HostTileArrays&) = delete;
    HostTileArrays& operator=(const HostTileArrays&) = delete;
    ~HostTileArrays() {
        releaseWorkingMemory(flags_);
        releaseWorkingMemory(lengths_);
        releaseWorkingMemory(offsets_);
    }
    // Call once per object: a second call would overwrite the pointers. After a failure, the
    // arrays already obtained stay in their members for the destructor to release. Without flags,
    // flags_ stays null, which fill tests and decodeTiles passes on.
    bool obtain(int64_t tiles, bool withFlags) {
        const std::size_t count = static_cast<std::size_t>(tiles);
        offsets_ = static_cast<uint32_t*>(obtainWorkingMemory(count * sizeof(uint32_t)));
        if (!offsets_) return false;
        lengths_ = static_cast<uint32_t*>(obtainWorkingMemory(count * sizeof(uint32_t)));
        if (!lengths_) return false;
        if (!withFlags) return true;
        flags_ = static_cast<uint8_t*>(obtainWorkingMemory(count));
        return flags_ != nullptr;
    }
    // There is no bounds check here: pieces must not outnumber the tiles given to obtain.
    void fill(const std::vector<CodedPiece>& pieces, int32_t dataOffset) {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            // With dataOffset 2048, a piece at file offset 5000 is stored as 2952.
            offsets_[i] = static_cast<uint32_t>(pieces[i].offset - dataOffset);
            lengths_[i] = pieces[i].length;
            if (flags_) flags_[i] = pieces[i].uncompressed ? 1 : 0;
        }
    }
    // The layout borrows the arrays, so it must not outlive this object.
    TileLayout layout(std::size_t tiles) const {
        return TileLayout{tileSize, tileSize, offsets_, lengths_, static_cast<int32_t>(tiles)};
    }
    uint8_t* flags() const { return flags_; }

  private:
    uint32_t* offsets_ = nullptr;
    uint32_t* lengths_ = nullptr;
    uint8_t* flags_ = nullptr;
};

ResultCode decodeTiles(LoadRequest* request, int32_t file, StreamDescriptor* descriptor,
                       const HostTileArrays& arrays, std::size_t tiles) {
    TileLayout layout = arrays.layout(tiles);
    descriptor->format = formatCodecLoad;
    Bitmap* bitmap = request->bitmap;
    return g4LoadTiles(request, file, descriptor, &layout, request->info, bitmap,
                       request->loadParam1, bitmap->bitmapParam, request->loadParam2,
                       arrays.flags());
}

}  // namespace

ResultCode loadCalsType1(LoadRequest* request, StreamDescriptor* descriptor, int32_t file) {
    locateCalsStream(descriptor);
    descriptor->format = formatCodecLoad;
    Bitmap* bitmap = request->bitmap;
    // The FileInfo describes the file, whatever bitmap the host reuses for the load.
    request->info->viewPerspective = viewPerspectiveFromFlags(descriptor->flags);
    int32_t result = g4Load(request, file, descriptor, request->info, bitmap, request->loadParam1,
                            bitmap->bitmapParam, request->loadParam2);
    // Results of 1 or more become resultSuccess; 0 and negative codes go back unchanged.
    return result >= 1 ? resultSuccess : result;
}

ResultCode loadCalsTiled(LoadRequest* request, StreamDescriptor* descriptor, int32_t file,
                         CalsKind kind) {
    int64_t tiles = 0;
    // Counting first lets a refused header return before memory is obtained for its tiles.
    ResultCode result = countCalsTiles(*descriptor, kind, &tiles);
    if (result != resultSuccess) return result;
    HostTileArrays arrays;
    if (!arrays.obtain(tiles, false)) return resultNoMemory;
    FileServiceStream in(file);
    std::vector<CodedPiece> pieces;
    result = locateCalsTiles(in, kind, tiles, descriptor, &pieces);
    if (result != resultSuccess) return result;
    arrays.fill(pieces, descriptor->dataOffset);
    // The codec is told the number of pieces located, which is also how many entries fill wrote.
    return decodeTiles(request, file, descriptor, arrays, pieces.size());
}

ResultCode loadG4TileFile(LoadRequest* request, const G4TileHeaderValues& header, int32_t file) {
    HostTileArrays arrays;
    // This format asks for the flags array, so pieces stored uncompressed reach the codec marked
    // 1.
    if (!arrays.obtain(countG4Tiles(header.width, header.height), true)) return resultNoMemory;
    FileServiceStream in(file);
    StreamDescriptor descriptor;
    std::vector<CodedPiece> pieces;
    ResultCode result = locateG4Tiles(in, header, &descriptor, &pieces);
    if (result != resultSuccess) return result;
    arrays.fill(pieces, descriptor.dataOffset);
    return decodeTiles(request, file, &descriptor, arrays, pieces.size());
}

ResultCode loadFile(int32_t file, LoadRequest* request) {
    FileServiceStream in(file);
    FileIdentity identity;
    ResultCode result = identifyFile(in, &identity);
    if (result != resultSuccess) return result;
    // Tested before kind, because a tile file is loaded from its own header and not from
    // identity's descriptor.
    if (identity.g4TileFile) return loadG4TileFile(request, identity.g4TileHeader, file);
    if (identity.kind == calsKindType1) return loadCalsType1(request, &identity.descriptor, file);
    return loadCalsTiled(request, &identity.descriptor, file, identity.kind);
}

// The host's codec service as the savers' coder: every call goes to g4Save or g4SaveTiles on
// the save's own handle, with the request's values passed on as the host gave them.
#pragma once

#include <cstdint>

#include "host/codec_service.h"
#include "host/save_coder.h"

class HostSaveCoder final : public SaveCoder {
  public:
    HostSaveCoder(SaveRequest* request, int32_t file) : request_(request), file_(file) {}
    int32_t saveStream(cals::ByteStream&, Bitmap* bitmap) override {
        return g4Save(request_, file_, bitmap, request_->bitsPerPixel, request_->format,
                      request_->saveParam1, request_->saveParam2, request_->saveParam3, 0, 0, 0, 0);
    }
    int32_t saveTiles(cals::ByteStream&, Bitmap* bitmap, TileLayout* layout, uint8_t* tileFlags,
                      int32_t tileGap) override {
        return g4SaveTiles(request_, file_, bitmap, layout, tileFlags, tileGap,
                           request_->bitsPerPixel, request_->format, request_->saveParam1,
                           request_->saveParam2, request_->saveParam3, 0, 0, 0, 0);
    }

  private:
    SaveRequest* request_;
    int32_t file_;
};

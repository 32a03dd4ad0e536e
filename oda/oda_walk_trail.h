// The observer a walk over an ODA document reports to, and the refusal it ends with: each place
// that refuses names its step and fault here, and the walk's entry tells the observer once. With
// no observer (a load) nothing is kept.
#pragma once

#include <cstdint>

#include "host/result_codes.h"
#include "oda/oda_walk_observer.h"

class OdaWalkTrail {
  public:
    explicit OdaWalkTrail(OdaWalkObserver* observer) : observer_(observer) {}

    // Null on a load.
    OdaWalkObserver* observer() const { return observer_; }

    // Keeps why the walk refuses and gives back `result`.
    ResultCode refuse(OdaWalkStep step, OdaWalkFault fault, int64_t at, ResultCode result,
                      int64_t tile = -1) {
        if (observer_) refusal_ = OdaWalkRefusal{step, fault, at, tile, tiles_, result};
        return result;
    }

    // The tile count, for the refusals that check against it.
    void setTiles(int64_t tiles) { tiles_ = tiles; }

    // Tells the observer of a refusal that `result` ends the walk with; gives back `result`.
    ResultCode end(ResultCode result) {
        if (!observer_ || result == resultSuccess) return result;
        if (refusal_.result != result) {
            // A failure no place named: the stream itself failed.
            refusal_ = OdaWalkRefusal{
                OdaWalkStep::profile, OdaWalkFault::endsEarly, 0, -1, tiles_, result};
        }
        observer_->refused(refusal_);
        return result;
    }

  private:
    OdaWalkObserver* observer_;
    OdaWalkRefusal refusal_{};
    int64_t tiles_ = 0;
};

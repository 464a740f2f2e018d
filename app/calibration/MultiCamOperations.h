// The operations behind the slots of the multi-camera handle, installed per camera combination.
#pragma once

#include <stdint.h>

#include <vector>

#include "app/calibration/Surf.h"

#include "app/calibration/zvivs_multicam.h"

namespace Calib {

// The handle's private block: the copy of the mode record and the block holding the add-back flag.
struct MultiCamPrivate {
    uint8_t* modeCopy;  // 1024 bytes
    uint8_t* algBlock;  // 2048 bytes
};

constexpr size_t kAddBackOffset = offsetof(zvivs_multicam_alg_info_t, add_back);

// The matched pairs that share neither their main point nor their ball point with another pair,
// in the matcher's order.
std::vector<MatchedPair> UniquePairs(const std::vector<MatchedPair>& all);
// At most a screen's capacity of the kept pairs: with more, the first capacity ones in the order
// the C library's generator, seeded afresh for each pick, draws them, so that a run repeats.
std::vector<MatchedPair> TakePairs(std::vector<MatchedPair> kept, int32_t capacity);
// The pairs a collection hands on: all of up to ten kept pairs, four of more; never more than
// were taken.
int32_t HandedOnPairs(int32_t right, size_t taken);

void InstallGunBallSlots(zvivs_multicam_handle_t* h);
void InstallMainSubSlots(zvivs_multicam_handle_t* h);
void InstallSingleBallSlots(zvivs_multicam_handle_t* h, int32_t variant);
void InstallMainSensorSlot(zvivs_multicam_handle_t* h);

}  // namespace Calib

/*
 * Merges any number of input streams into one output stream without changing the packets.
 * GetContract settles the shape of the node, at least one input and exactly one output, all
 * accepting any type. Open sets the output offset to 0, and Process then empties the inputs one
 * after the other in index order.
 */
#include "plugins/ids/pipeline/MergeCalculator.h"

#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {

Status MergeCalculator::GetContract(CalculatorContract* cc) {
    if (cc->Inputs().NumEntries() <= 0)
        return RetCheckFailSlowPath(__LINE__, __FILE__, "(cc->Inputs().NumEntries())>(0)")
               << "Needs at least one input stream";
    if (cc->Outputs().NumEntries() != 1)
        return RetCheckFailSlowPath(__LINE__, __FILE__, "(cc->Outputs().NumEntries())==(1)");
    if (cc->Inputs().NumEntries() == 1)
        ZVPIPE_LOG(TRACE)
            << "Merge Calculator expects multiple input streams to merge but is receiving only "
               "one. "
               "Make sure the calculator is configured correctly or consider removing this "
               "calculator to reduce unnecessary overhead.";
    // Positions are looked up untagged: a tagged stream lands in the set's failed look-ups and
    // the node's validation refuses it.
    for (int32_t i = 0; i < cc->Inputs().NumEntries(); ++i) cc->Inputs().Tag("", i).SetAny();
    cc->Outputs().Tag("", 0).SetAny();
    return Status();
}

Status MergeCalculator::Open(CalculatorContext* cc) {
    cc->SetOutputsOffset(0);
    return Status();
}

Status MergeCalculator::Process(CalculatorContext* cc) {
    InputStreamShardSet& inputs = cc->Inputs();
    for (int32_t i = 0; i < inputs.NumEntries(); ++i) {
        InputStreamShard& input = inputs.Get(i);
        // ClearFrontPacket is what ends this loop: without it the same packet would be added again
        // and again. Packets waiting on input 0 go out before those on input 1, and an input
        // without payload is passed over.
        while (input.Value().HasPayload()) {
            ZVPIPE_LOG(TRACE) << cc->NodeName() << " add value: " << input.Value().DebugString()
                              << " to output!\n";
            cc->Outputs().Get(0).AddPacket(input.Value());
            input.ClearFrontPacket();
        }
    }
    return Status();
}

}  // namespace zvpipe

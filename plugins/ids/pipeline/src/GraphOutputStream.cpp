#include "plugins/ids/pipeline/GraphOutputStream.h"

#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {
namespace internal {

class GraphOutputStream::GraphOutputStreamHandler : public InputStreamHandler {
public:
    using InputStreamHandler::InputStreamHandler;

protected:
    NodeReadiness GetNodeReadiness(Timestamp*) override {
        ZVPIPE_LOG_FATAL() << "GraphOutputStreamHandler::GetNodeReadiness should never be invoked.";
    }
    void FillInputSet(Timestamp, InputStreamShardSet*, bool*, bool*, bool*) override {
        ZVPIPE_LOG_FATAL() << "GraphOutputStreamHandler::FillInputSet should never be invoked.";
    }
    void RestoreInputSet(InputStreamShardSet*) override {
        ZVPIPE_LOG_FATAL() << "GraphOutputStreamHandler::RestoreInputSet should never be invoked.";
    }
    void PrepareSchedule() override {
        ZVPIPE_LOG_FATAL() << "GraphOutputStreamHandler::PrepareSchedule should never be invoked.";
    }
};

Status GraphOutputStream::InitializeInternal(const std::string& stream_name,
                                             const PacketType* packet_type,
                                             OutputStreamManager* output_stream_manager) {
    ZVPIPE_RET_CHECK(output_stream_manager);
    // A single stream name always makes a tag map: a failure is a broken invariant.
    auto map = tool::TagMap::Create({stream_name}).value();
    input_stream_handler_.reset(new GraphOutputStreamHandler(map, nullptr, ZvPipeOptions(), false));
    input_stream_.reset(new InputStreamManager());
    ZVPIPE_RETURN_IF_ERROR(input_stream_->Initialize(stream_name, packet_type, false));
    ZVPIPE_RETURN_IF_ERROR(
        input_stream_handler_->InitializeInputStreamManagers(input_stream_.get()));
    output_stream_manager->AddMirror(input_stream_handler_.get(), 0, -1);
    return Status();
}

void GraphOutputStream::PrepareForRun(std::function<void()> notification,
                                      std::function<void(Status)> error_callback) {
    input_stream_handler_->PrepareForRun([] {}, std::move(notification), nullptr,
                                         std::move(error_callback));
    // The observer's queue is never limited: its reports would only throttle the graph twice.
    input_stream_handler_->SetQueueSizeCallbacks([](InputStreamManager*, bool*) {},
                                                 [](InputStreamManager*, bool*) {});
}

Status OutputStreamObserver::Initialize(const std::string& stream_name,
                                        const PacketType* packet_type,
                                        std::function<Status(const Packet&)> packet_callback,
                                        OutputStreamManager* output_stream_manager) {
    ZVPIPE_RET_CHECK(output_stream_manager);
    packet_callback_ = std::move(packet_callback);
    return InitializeInternal(stream_name, packet_type, output_stream_manager);
}

Status OutputStreamObserver::Notify() {
    for (;;) {
        bool empty = false;
        const Timestamp head = input_stream_->MinTimestampOrBound(&empty);
        if (empty) return Status();
        int num_packets_dropped = 0;
        bool stream_is_done = false;
        Packet packet =
            input_stream_->PopPacketAtTimestamp(head, &num_packets_dropped, &stream_is_done);
        if (num_packets_dropped != 0) {
            return RetCheckFailSlowPath(__LINE__, __FILE__, "(num_packets_dropped)==(0)")
                   << StrCat("Dropped ", num_packets_dropped, " packet(s) on input stream \"",
                             input_stream_->Name(), "\".");
        }
        // Another notifying thread may have taken the head in between: nothing to hand out then.
        if (!packet.HasPayload()) continue;
        const Status st = packet_callback_(packet);
        if (!st.ok()) return st;
    }
}

}  // namespace internal
}  // namespace zvpipe

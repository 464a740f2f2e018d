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
    auto map = tool::TagMap::Create({stream_name});
    if (!map.ok()) return map.status();
    input_stream_handler_.reset(
        new GraphOutputStreamHandler(map.value(), nullptr, ZvPipeOptions(), false));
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
    // The head is the packet of the smallest timestamp; another notifying thread may take one in
    // between, and the loop ends when none is left.
    Packet packet;
    while (input_stream_->PopHead(&packet)) {
        if (!packet.HasPayload()) continue;
        const Status st = packet_callback_(packet);
        if (!st.ok()) return st;
    }
    return Status();
}

}  // namespace internal
}  // namespace zvpipe

// A graph output stream hands the packets of one output stream to code outside the graph. It is
// one more mirror of the stream's manager; its callback runs on the thread that delivered the
// packets, so a slow callback holds back (and through the queue limits throttles) the graph.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "plugins/ids/pipeline/InputStreamHandler.h"
#include "plugins/ids/pipeline/InputStreamManager.h"
#include "plugins/ids/pipeline/OutputStreamManager.h"

namespace zvpipe {
namespace internal {

class GraphOutputStream {
public:
    virtual ~GraphOutputStream() = default;
    virtual void PrepareForRun(std::function<void()> notification,
                               std::function<void(Status)> error_callback);
    virtual Status Notify() = 0;
    virtual void NotifyError() {}
    InputStreamManager* input_stream() { return input_stream_.get(); }

protected:
    class GraphOutputStreamHandler;
    Status InitializeInternal(const std::string& stream_name, const PacketType* packet_type,
                              OutputStreamManager* output_stream_manager);

    std::unique_ptr<InputStreamHandler> input_stream_handler_;
    std::unique_ptr<InputStreamManager> input_stream_;
};

class OutputStreamObserver : public GraphOutputStream {
public:
    Status Initialize(const std::string& stream_name, const PacketType* packet_type,
                      std::function<Status(const Packet&)> packet_callback,
                      OutputStreamManager* output_stream_manager);
    Status Notify() override;

private:
    std::function<Status(const Packet&)> packet_callback_;
};

}  // namespace internal
}  // namespace zvpipe

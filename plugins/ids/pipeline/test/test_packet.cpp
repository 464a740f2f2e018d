#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <queue>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/ids/pipeline/Counter.h"
#include "plugins/ids/pipeline/Packet.h"
#include "plugins/ids/pipeline/PacketType.h"
#include "plugins/ids/pipeline/Profiler.h"
#include "plugins/ids/pipeline/TypeRegistry.h"
#include "plugins/ids/pipeline/test/LogCapture.h"

using namespace zvpipe;

namespace {

Packet Stamped(int32_t priority, int64_t ts, uint32_t epoch, uint32_t batch_index, int tag) {
    auto* io = new OperatorIO();
    io->frame_id = tag;
    return Adopt(io)
        .SetPriority(priority)
        .SetTimestamp(ts, epoch)
        .SetBatchIndex(batch_index)
        .SetFrameId(static_cast<uint32_t>(tag));
}

// Every field a packet carries besides its payload and positions, in one list to compare.
std::vector<int64_t> Fields(const Packet& p) {
    return std::vector<int64_t>{p.stamp().Value(), p.stamp().epoch(),
                                p.camera_id(),     p.frame_id(),
                                p.priority(),      static_cast<int64_t>(p.batch_id()),
                                p.batch_num(),     p.batch_index()};
}

// A packet with every field of Fields set away from its default: {9, 1, 5, 4, 3, 8, 2, 1}.
Packet FullySet() {
    return Adopt(new OperatorIO())
        .SetTimestamp(9, 1)
        .SetCameraId(5)
        .SetFrameId(4)
        .SetPriority(3)
        .SetBatchId(8)
        .SetBatchNum(2)
        .SetBatchIndex(1);
}

TEST(Packet, DefaultTextAndEmptyValidation) {
    Packet p;
    EXPECT_EQ(p.DebugString(),
              "zvpipe::Packet with use_count: 0 cameraId: 0 frameId:0 priority:0 batchId:0 "
              "batchNum:1 batchIndex:0 cb:  and no data");
    EXPECT_EQ(p.stamp().Value(), 0);
    EXPECT_EQ(p.stamp().epoch(), 0u);
    const Status st = p.ValidateAsType();
    EXPECT_EQ(st.code(), kInternal);
    EXPECT_EQ(st.message(),
              "Expected a Packet of type: zvpipe::OperatorIO, but received an empty Packet.");
    EXPECT_FALSE(p.HasPayload());
}

TEST(Packet, CopyMoveAndUseCounts) {
    Packet a = Adopt(new OperatorIO());
    EXPECT_EQ(a.UseCount(), 1);
    a.InsertOutputIndex(2);
    a.InsertOutputIndex(0);
    a.InsertOutputIndex(2);
    Packet b(a);
    EXPECT_EQ(a.UseCount(), 2);
    EXPECT_EQ(b.UseCount(), 2);
    EXPECT_TRUE(b.ValidateAsType().ok());
    EXPECT_NE(b.DebugString().find(" and type: zvpipe::OperatorIO and addr: "), std::string::npos);

    Packet c(std::move(b));
    EXPECT_FALSE(b.HasPayload());
    EXPECT_EQ(b.camera_id(), -1);
    EXPECT_EQ(b.batch_num(), 0u);
    EXPECT_EQ(b.output_indices().ToVector(), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(c.output_indices().ToVector(), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(c.UseCount(), 2);

    Packet d;
    d = std::move(c);
    EXPECT_EQ(d.UseCount(), 2);
    d = d;  // self-assignment keeps the packet
    EXPECT_EQ(d.UseCount(), 2);
    d = Packet();
    EXPECT_EQ(a.UseCount(), 1);
    EXPECT_EQ(&a.Get(), &Packet(a).Get());
}

// A move hands every field over and leaves the source at its moved-from values; a copy
// assignment shares the payload and copies every field, leaving the source as it was.
TEST(Packet, MoveAndCopyAssignmentCarryEveryField) {
    Packet m = FullySet();
    m.InsertOutputIndex(2);
    m.InsertOutputIndex(0);
    const std::vector<int32_t> indices{0, 2};
    const std::vector<int64_t> set{9, 1, 5, 4, 3, 8, 2, 1};
    ASSERT_EQ(Fields(m), set);
    Packet n(std::move(m));
    EXPECT_EQ(Fields(n), set);
    EXPECT_EQ(Fields(m), (std::vector<int64_t>{0, 0, -1, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(m.HasPayload());
    // A move copies the positions: the packet moved from keeps them.
    EXPECT_EQ(n.output_indices().ToVector(), indices);
    EXPECT_EQ(m.output_indices().ToVector(), indices);
    Packet e;
    e = n;
    EXPECT_EQ(Fields(e), set);
    EXPECT_EQ(Fields(n), set);
    EXPECT_EQ(e.output_indices().ToVector(), indices);
    Packet moved_into;
    moved_into.InsertOutputIndex(7);
    moved_into = std::move(e);
    EXPECT_EQ(moved_into.output_indices().ToVector(), indices);
    EXPECT_EQ(e.output_indices().ToVector(), indices);
    e = std::move(moved_into);
    EXPECT_EQ(e.UseCount(), 2);
    EXPECT_EQ(&e.Get(), &n.Get());
}

TEST(Packet, SetMovesWithCopies) {
    Packet a = Adopt(new OperatorIO());
    Packet b = a.SetCameraId(7);
    EXPECT_EQ(b.camera_id(), 7);
    EXPECT_FALSE(a.HasPayload());
    EXPECT_EQ(a.camera_id(), -1);
    Packet c = b.WithTimestamp(42, 1);
    EXPECT_EQ(b.stamp().Value(), 0);
    EXPECT_EQ(c.stamp().Value(), 42);
    EXPECT_EQ(c.stamp().epoch(), 1u);
    EXPECT_EQ(b.UseCount(), 2);
    EXPECT_EQ(b.WithBatchId(9).batch_id(), 9u);
    const uint64_t first = NextBatchId();
    EXPECT_EQ(NextBatchId(), first + 1);
}

// A With operation changes its one field on a copy that shares the payload; every other field,
// and the packet it was called on, stay as they were.
TEST(Packet, WithChangesOnlyItsFieldOnACopy) {
    Packet a = FullySet();
    a.InsertOutputIndex(6);
    const std::vector<int64_t> set{9, 1, 5, 4, 3, 8, 2, 1};
    const Packet stamped = a.WithTimestamp(12, 0);
    EXPECT_EQ(Fields(stamped), (std::vector<int64_t>{12, 0, 5, 4, 3, 8, 2, 1}));
    const Packet batched = a.WithBatchId(77);
    EXPECT_EQ(Fields(batched), (std::vector<int64_t>{9, 1, 5, 4, 3, 77, 2, 1}));
    EXPECT_EQ(Fields(a), set);
    for (const Packet* p : {&stamped, &batched}) {
        EXPECT_EQ(&p->Get(), &a.Get());
        EXPECT_EQ(p->output_indices().ToVector(), (std::vector<int32_t>{6}));
    }
    EXPECT_EQ(a.UseCount(), 3);
}

TEST(Packet, IndexSetSpillsBeyondInlineEntries) {
    Packet a = Adopt(new OperatorIO());
    for (int32_t v : {9, 3, 7, 1, 5, 3, 11}) a.InsertOutputIndex(v);
    Packet b(a);
    EXPECT_EQ(b.output_indices().ToVector(), (std::vector<int32_t>{1, 3, 5, 7, 9, 11}));
    b.ClearOutputIndices();
    EXPECT_TRUE(b.output_indices().empty());
    EXPECT_EQ(a.output_indices().size(), 6u);
}

TEST(Packet, PayloadFreedWithLastPacketAndReleasedOnce) {
    int released = 0;
    std::weak_ptr<int> alive;
    {
        auto* io = new OperatorIO();
        auto marker = std::make_shared<int>(1);
        alive = marker;
        io->outputs.push_back({"out", marker});
        Packet a = Adopt(io);
        auto* holder = const_cast<packet_internal::Holder<OperatorIO>*>(
            static_cast<const packet_internal::Holder<OperatorIO>*>(a.Holder()));
        holder->SetRelease([&released](OperatorIO* p) {
            EXPECT_EQ(p->outputs.size(), 1u);
            ++released;
        });
        std::vector<Packet> copies(5, a);
        copies.clear();
        EXPECT_EQ(released, 0);
        EXPECT_FALSE(alive.expired());
    }
    EXPECT_EQ(released, 1);
    EXPECT_TRUE(alive.expired());
}

TEST(Packet, TraceLinesOnCopyAndLastRelease) {
    test::LogCapture log(1 << kLogTrace);
    {
        Packet a = Adopt(new OperatorIO());
        Packet b(a);
    }
    const std::string text = log.text();
    EXPECT_NE(text.find("Using copy constructor of  zvpipe::Packet with use_count: 2"),
              std::string::npos);
    EXPECT_NE(text.find("deconstruct...  zvpipe::Packet with use_count: 1"), std::string::npos);
    // Only the last share writes the packet's text a second time: the copy's line and the first
    // release's line are the only ones with two shares.
    size_t with_two_shares = 0;
    for (size_t at = text.find("use_count: 2"); at != std::string::npos;
         at = text.find("use_count: 2", at + 1))
        ++with_two_shares;
    EXPECT_EQ(with_two_shares, 2u) << text;
}

// The queue order: priority, then batch index at equal values, then value within an epoch, then
// pre-wrap values first across a wrap.
TEST(Packet, QueueOrder) {
    const int64_t near_max = INT64_MAX - 12;
    std::vector<Packet> in = {
        Stamped(0, 10, 0, 0, 1),  Stamped(5, 20, 0, 1, 2), Stamped(9, 30, 0, 0, 3),
        Stamped(5, 20, 0, 0, 4),  Stamped(0, 3, 1, 0, 5),  Stamped(0, near_max, 0, 0, 6),
        Stamped(5, 11, 0, 0, 7),  Stamped(0, 10, 1, 1, 8), Stamped(9, 30, 1, 2, 9),
        Stamped(0, 11, 0, 0, 10),
    };
    std::priority_queue<Packet, std::vector<Packet>, PacketPriorityLess> q;
    for (auto& p : in) q.push(p);
    std::vector<int> order;
    while (!q.empty()) {
        order.push_back(static_cast<int>(q.top().frame_id()));
        q.pop();
    }
    // 9s: same value -> batch index 0 first (epochs ignored). 5s: value 11 before 20; at 20 index
    // 0 before 1. 0s: epoch 0 in value order (10, 11, near_max), then the post-wrap epoch 1 (3,
    // 10); 10 of epoch 1 also follows 10 of epoch 0 by its batch index.
    EXPECT_EQ(order, (std::vector<int>{3, 9, 7, 4, 2, 1, 10, 6, 5, 8}));

    struct Case {
        Packet a, b;
        bool a_below_b;
    } cases[] = {
        {Stamped(3, 1, 0, 0, 0), Stamped(5, 100, 0, 0, 0), true},
        {Stamped(0, 11, 0, 0, 0), Stamped(0, 10, 0, 0, 0), true},
        {Stamped(0, 10, 1, 1, 0), Stamped(0, 10, 0, 0, 0), true},
        {Stamped(0, 3, 1, 0, 0), Stamped(0, near_max, 0, 0, 0), true},
        {Stamped(0, near_max, 0, 0, 0), Stamped(0, 3, 1, 0, 0), false},
        {Stamped(-1, 0, 0, 0, 0), Stamped(0, 0, 0, 0, 0), true},
    };
    for (const auto& c : cases) EXPECT_EQ(Packet::ComparePriority(c.a, c.b), c.a_below_b);
}

// Adopting no payload and reading an empty packet are programming errors: both end the process
// with their check's line.
TEST(PacketDeathTest, AdoptingNothingAndReadingAnEmptyPacketEnd) {
    const auto style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Adopt(nullptr), "Check failed: ptr != nullptr ");
    EXPECT_DEATH(Packet().Get(),
                 "Packet::Get\\(\\) failed:  Expected a Packet of type: zvpipe::OperatorIO, but "
                 "received an empty Packet\\.");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(TypeRegistry, NamesAndRepeatedRegistration) {
    EXPECT_EQ(TypeStringOrDemangled<Packet>(), "::zvpipe::Packet");
    EXPECT_EQ(TypeStringOrDemangled<Timestamp>(), "::zvpipe::Timestamp");
    // The three containers of packets are known by their own texts from load time.
    EXPECT_EQ(TypeStringOrDemangled<std::vector<Packet>>(), "::std::vector<::zvpipe::Packet>");
    EXPECT_EQ((TypeStringOrDemangled<std::pair<Packet, Packet>>()),
              "::std::pair<::zvpipe::Packet,::zvpipe::Packet>");
    EXPECT_EQ((TypeStringOrDemangled<std::map<std::string, Packet>>()),
              "::std::map<std::string,::zvpipe::Packet>");
    EXPECT_EQ(TypeStringOrDemangled<OperatorIO>(), "zvpipe::OperatorIO");
    EXPECT_EQ(RegisteredTypeString(TypeId<OperatorIO>()), "");
    EXPECT_EQ(RegistryNamespaceSet(), (std::set<std::string>{"zvpipe"}));

    test::LogCapture log;
    ValueInserter("here.cc:1", TypeId<Packet>(),
                  RegisteredType{TypeId<Packet>(), "::zvpipe::Packet", nullptr, nullptr});
    EXPECT_TRUE(
        log.Contains("Ignore zvpipe type registration of type  ::zvpipe::Packet  at "
                     " here.cc:1"));
    // The kept entry is the one made at load time, located by the source path and its line.
    EXPECT_TRUE(log.Contains("since type has been registered with serialization functions at"));
    EXPECT_TRUE(log.Contains("src/packet/packet:line227"));
    EXPECT_EQ(TypeStringOrDemangled<Packet>(), "::zvpipe::Packet");
    // Each of the five load-time registrations has its own location, by hash and by text alike.
    const struct {
        uint64_t id;
        const char* text;
        const char* location;
    } loaded[] = {
        {TypeId<Packet>(), "::zvpipe::Packet", "src/packet/packet:line227"},
        {TypeId<std::vector<Packet>>(), "::std::vector<::zvpipe::Packet>",
         "src/packet/packet:line229"},
        {TypeId<Timestamp>(), "::zvpipe::Timestamp", "src/packet/packet:line231"},
        {TypeId<std::pair<Packet, Packet>>(), "::std::pair<::zvpipe::Packet,::zvpipe::Packet>",
         "src/packet/packet:line234"},
        {TypeId<std::map<std::string, Packet>>(), "::std::map<std::string,::zvpipe::Packet>",
         "src/packet/packet:line239"},
    };
    for (const auto& t : loaded) {
        for (int by_text = 0; by_text < 2; ++by_text) {
            test::LogCapture again;
            const RegisteredType record{t.id, t.text, nullptr, nullptr};
            if (by_text)
                ValueInserter("here.cc:3", std::string(t.text), record);
            else
                ValueInserter("here.cc:3", t.id, record);
            EXPECT_TRUE(again.Contains(t.location)) << t.text << " " << by_text;
        }
    }
}

struct RedefinedType {};

// A registration with one function only, or one that redefines the functions of a type, ends.
TEST(TypeRegistryDeathTest, BrokenRegistrationsEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto fn = [] {};
    const uint64_t id = TypeId<RedefinedType>();
    const auto insert = [id](std::function<void()> ser, std::function<void()> de) {
        ValueInserter("here.cc:2", id, RegisteredType{id, "RedefinedType", ser, de});
    };
    // Each second registration meets the entry the first one made.
    const struct {
        std::function<void()> ser, de;
        const char* text;
    } cases[] = {
        {fn, nullptr, "Serialization functions should be provided at the same time"},
        {nullptr, fn, "Serialization functions should be provided at the same time"},
        {fn, fn, "Attempting to redefine serialization functions of type"},
    };
    for (const auto& c : cases) {
        EXPECT_DEATH(
            {
                insert(fn, fn);
                insert(c.ser, c.de);
            },
            c.text);
    }
}

// Functions given for a type registered without them replace its entry, location included;
// a later registration without functions is then ignored against the new location.
TEST(TypeRegistry, FunctionsGivenLaterReplaceTheEntry) {
    // A fresh key each run: entries stay for the process.
    static uint64_t run = 0;
    const uint64_t id = 0x6b76000000000000ull + ++run;
    const std::string name = "RedoneType" + std::to_string(run);
    const auto fn = [] {};
    test::LogCapture log(1 << 1);  // both notices are warnings: nothing below WARN is kept
    ValueInserter("here.cc:5", id, RegisteredType{id, name, nullptr, nullptr});
    EXPECT_EQ(RegisteredTypeString(id), name);
    EXPECT_FALSE(log.Contains("zvpipe type registration")) << log.text();
    ValueInserter("here.cc:6", id, RegisteredType{id, name, fn, fn});
    EXPECT_TRUE(log.Contains("Redo zvpipe type registration of type  " + name +
                             "  with serialization function at  here.cc:6 . It was registered "
                             "at  here.cc:5"))
        << log.text();
    ValueInserter("here.cc:7", id, RegisteredType{id, name, nullptr, nullptr});
    EXPECT_TRUE(log.Contains("Ignore zvpipe type registration of type  " + name +
                             "  at  here.cc:7 , since type has been registered with "
                             "serialization functions at  here.cc:6"))
        << log.text();
    EXPECT_EQ(RegisteredTypeString(id), name);
}

// An entry that holds a function (given later, or one alone at its first registration) is not
// given functions again.
TEST(TypeRegistryDeathTest, FunctionsOverAnEntryWithAFunctionEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto fn = [] {};
    const uint64_t id = TypeId<RedefinedType>() + 1;
    const auto insert = [id](std::function<void()> ser, std::function<void()> de) {
        ValueInserter("here.cc:8", id, RegisteredType{id, "LaterType", ser, de});
    };
    EXPECT_DEATH(
        {
            insert(nullptr, nullptr);
            insert(fn, fn);
            insert(fn, fn);
        },
        "Attempting to redefine serialization functions of type");
    EXPECT_DEATH(
        {
            insert(nullptr, fn);
            insert(fn, fn);
        },
        "Attempting to redefine serialization functions of type");
}

// A key registered again with another identity or another text ends, naming both places.
TEST(TypeRegistryDeathTest, InconsistentRegistrationsEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const uint64_t packet = TypeId<Packet>();
    const uint64_t other = TypeId<RedefinedType>();
    EXPECT_DEATH(ValueInserter("here.cc:4", std::string("::zvpipe::Packet"),
                               RegisteredType{other, "::zvpipe::Packet", nullptr, nullptr}),
                 "Found inconsistent type ids \\( *" + std::to_string(packet) + " +vs +" +
                     std::to_string(other) +
                     ".*Previous definition at +src/packet/packet:line227 +and current "
                     "definition at +here.cc:4");
    EXPECT_DEATH(ValueInserter("here.cc:4", packet,
                               RegisteredType{packet, "::zvpipe::Other", nullptr, nullptr}),
                 "Found inconsistent type strings \\( *::zvpipe::Packet +vs +::zvpipe::Other.*"
                 "Previous registration at +src/packet/packet:line227 +and current registration "
                 "at +here.cc:4");
}

TEST(PacketType, StatesNamesAndChecks) {
    Packet full = Adopt(new OperatorIO());
    Packet empty;
    PacketType undefined, any, typed, typed2, linked, self;
    any.SetAny();
    typed.SetPayloadType();
    typed2.SetPayloadType();
    linked.LinkTo(&any);
    EXPECT_EQ(undefined.DisplayName(), "[Undefined Type]");
    EXPECT_EQ(any.DisplayName(), "[Any Type]");
    EXPECT_EQ(typed.DisplayName(), "zvpipe::OperatorIO");
    EXPECT_EQ(linked.DisplayName(), "[Same Type As [Any Type]]");
    EXPECT_EQ(undefined.CheckPacket(full).message(),
              "Uninitialized PacketType was used for validation.");
    EXPECT_TRUE(any.CheckPacket(full).ok());
    EXPECT_EQ(any.CheckPacket(empty).message(),
              "Empty packets are not allowed for type: [Any Type]");
    EXPECT_TRUE(typed.CheckPacket(full).ok());
    EXPECT_EQ(typed.CheckPacket(empty).code(), kInternal);
    EXPECT_TRUE(linked.CheckPacket(full).ok());

    // A link whose chain ends in the type itself leaves it unlinked and accepting anything.
    PacketType a, b;
    b.LinkTo(&a);
    a.LinkTo(&b);
    EXPECT_TRUE(a.IsSet());
    EXPECT_TRUE(a.AcceptsAnything());
    EXPECT_EQ(a.DisplayName(), "");

    struct Case {
        const PacketType* x;
        const PacketType* y;
        bool compatible;
    } cases[] = {{&typed, &typed2, true},        {&typed, &undefined, false},
                 {&undefined, &undefined, true}, {&any, &typed, true},
                 {&undefined, &any, true},       {&linked, &typed, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.x->CompatibleWith(*c.y), c.compatible);
        EXPECT_EQ(c.y->CompatibleWith(*c.x), c.compatible);
    }
}

TEST(PacketType, SetValidationListsFallbacksFirst) {
    auto map = tool::TagMap::Create({"IMAGE:0:a", "IMAGE:1:b"}).value();
    PacketTypeSet set(map);
    set.Get(0).SetAny();
    EXPECT_FALSE(set.HasError());
    PacketType& fb = set.Tag("IMAGE", 2);
    EXPECT_EQ(&fb, &set.GetFallback("IMAGE", 2));
    EXPECT_EQ(&set.Tag("IMAGE", 1), &set.Get(1));
    const Status st = ValidatePacketTypeSet(set);
    EXPECT_EQ(st.code(), kInvalidArgument);
    EXPECT_EQ(st.message(),
              "ValidatePacketTypeSet failed:\nFailed to get tag \"IMAGE\" index 2\n"
              "Tag \"IMAGE\" index 1 was not expected.");
    EXPECT_EQ(&set.ErrorMessages(), &set.ErrorMessages());
    // Built once: later calls neither rebuild nor grow the list.
    EXPECT_EQ(set.ErrorMessages(), std::vector<std::string>{"Failed to get tag \"IMAGE\" index 2"});
}

// A link always points at the end of the other's chain, so names and checks are the root's: an
// empty packet is refused the way the root refuses it.
TEST(PacketType, LinksCollapseToTheRootAndCheckAsIt) {
    Packet empty;
    PacketType undefined, any, typed, to_any, to_to_any, to_typed, to_undefined;
    any.SetAny();
    typed.SetPayloadType();
    to_any.LinkTo(&any);
    to_to_any.LinkTo(&to_any);
    to_typed.LinkTo(&typed);
    to_undefined.LinkTo(&undefined);
    EXPECT_EQ(to_to_any.LinkRoot(), &any);
    EXPECT_EQ(to_to_any.DisplayName(), "[Same Type As [Any Type]]");
    EXPECT_EQ(to_typed.DisplayName(), "[Same Type As zvpipe::OperatorIO]");
    EXPECT_FALSE(to_typed.AcceptsAnything());
    EXPECT_EQ(to_to_any.CheckPacket(empty).message(),
              "Empty packets are not allowed for type: [Any Type]");
    EXPECT_EQ(to_typed.CheckPacket(empty).code(), kInternal);
    EXPECT_EQ(to_undefined.CheckPacket(empty).message(),
              "Uninitialized PacketType was used for validation.");
    EXPECT_FALSE(to_typed.CompatibleWith(undefined));
    EXPECT_TRUE(to_undefined.CompatibleWith(undefined));
    EXPECT_FALSE(to_undefined.CompatibleWith(to_typed));

    // Setting a linked type again drops its link.
    to_any.SetPayloadType();
    EXPECT_EQ(to_any.LinkRoot(), &to_any);
    EXPECT_EQ(to_any.DisplayName(), "zvpipe::OperatorIO");
}

// Failed look-ups are reported in the byte order of "tag:index", whatever order they came in,
// and each once however often it was looked up; a set with every stream set and no failed
// look-up is valid.
TEST(PacketType, FallbackMessagesFollowTheKeyOrder) {
    auto map = tool::TagMap::Create({"IMAGE:0:a"}).value();
    PacketTypeSet set(map);
    set.Get(0).SetAny();
    EXPECT_TRUE(ValidatePacketTypeSet(set).ok());
    set.Tag("IMAGE", 2).SetAny();
    set.Tag("IMAGE", 10);
    set.Tag("AUDIO", 0);
    set.Tag("IMAGE", 2);
    const Status st = ValidatePacketTypeSet(set);
    EXPECT_EQ(st.code(), kInvalidArgument);
    EXPECT_EQ(st.message(),
              "ValidatePacketTypeSet failed:\nFailed to get tag \"AUDIO\" index 0\nFailed to get "
              "tag \"IMAGE\" index 10\nFailed to get tag \"IMAGE\" index 2");
}

// Look-ups the set's own code gets wrong end the process: an id outside the set, the failed
// look-ups' messages asked for when there were none, and a failed look-up after they were built.
TEST(PacketTypeDeathTest, BrokenSetLookUpsEnd) {
    const auto style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto map = tool::TagMap::Create({"IMAGE:0:a", "IMAGE:1:b"}).value();
    const struct {
        std::function<void(PacketTypeSet&)> call;
        const char* text;
    } cases[] = {
        {[](PacketTypeSet& s) { s.Get(-1); }, "Check failed: \\(BeginId\\(\\)\\)<=\\(id\\) "},
        {[](PacketTypeSet& s) { s.Get(2); }, "Check failed: \\(id\\)<\\(EndId\\(\\)\\) "},
        {[](PacketTypeSet& s) { s.ErrorMessages(); },
         "Check failed: missing_  ErrorMessages\\(\\) can only be called if errors have occurred. "
         " Call HasError\\(\\) before calling this function."},
        {[](PacketTypeSet& s) {
             s.GetFallback("IMAGE", 2);
             s.ErrorMessages();
             s.GetFallback("IMAGE", 3);
         },
         "Check failed: !missing_->initialized_errors "},
    };
    for (const auto& c : cases) {
        PacketTypeSet set(map);
        EXPECT_DEATH(c.call(set), c.text);
    }
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(Profiler, RecordsAndPrintsOnEpoch) {
    auto prof = Profiler::Get();
    Packet p = Adopt(new OperatorIO()).SetCameraId(3).SetFrameId(8);
    p.AddTracePoint("pipe_in", 0);
    EXPECT_TRUE(p.Get().trace.empty());  // recording off: nothing kept

    prof->SetTimeEnable(true);
    prof->SetTimePrint(true, 0, "", 0);
    EXPECT_EQ(prof->epoch.load(), 1);
    p.AddTracePoint("pipe_in", 0);
    AddPacketTracePoint(p, "n_inQ_in2", 4);
    AddPacketTracePoint(p, "n_inQ_out", 6);
    std::string table;
    {
        test::LogCapture log;
        table = PrintPacketTrace(p);
    }
    prof->SetTimePrint(false, 5, "", 0);
    prof->SetTimeEnable(false);
    EXPECT_EQ(prof->epoch.load(), 1);
    EXPECT_EQ(prof->print_count.load(), 0);
    EXPECT_NE(table.find("TimeStamp with frame"), std::string::npos);
    EXPECT_NE(table.find("Delay_ms"), std::string::npos);
    EXPECT_NE(table.find("| n_inQ_in2 "), std::string::npos);
    EXPECT_EQ(p.Get().trace.size(), 3u);
    EXPECT_EQ(p.Get().trace.at("n_inQ_in2").value, 4);
    // Each point names the kernel thread that recorded it.
    EXPECT_EQ(p.Get().trace.at("pipe_in").tid, static_cast<int32_t>(::syscall(SYS_gettid)));
    EXPECT_EQ(PrintPacketTrace(p), "");  // printing off
}

// The cells of the trace table's row whose checkpoint name is `name` (empty when there is none).
std::vector<std::string> TraceRow(const std::string& table, const std::string& name) {
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream parts(line);
        for (std::string cell; std::getline(parts, cell, '|');) {
            const size_t b = cell.find_first_not_of(' ');
            const size_t e = cell.find_last_not_of(' ');
            cells.push_back(b == std::string::npos ? std::string(cell.empty() ? "" : " ")
                                                   : cell.substr(b, e - b + 1));
        }
        if (cells.size() > 3 && cells[2] == name) return {cells.begin() + 1, cells.end() - 1};
    }
    return {};
}

TEST(Profiler, PeriodAndSwitches) {
    auto prof = Profiler::Get();
    // The output file and its size limit are taken as given, an empty file too.
    struct Case {
        bool enable;
        int32_t epoch;
        int32_t stored;
        const char* file;
        int32_t size;
    } cases[] = {{true, 0, 1, "/tmp/a.txt", 8},
                 {true, -4, 1, "", 0},
                 {true, 5, 5, "b", -1},
                 {false, 7, 1, "", 3}};
    for (const auto& c : cases) {
        prof->print_count.store(3);
        prof->SetTimePrint(c.enable, c.epoch, c.file, c.size);
        EXPECT_EQ(prof->epoch.load(), c.stored) << c.epoch;
        EXPECT_EQ(prof->print_count.load(), c.enable ? 3 : 0) << c.epoch;
        EXPECT_EQ(prof->full_path_log_file, c.file) << c.epoch;
        EXPECT_EQ(prof->log_file_size, c.size) << c.epoch;
    }

    Packet p = Adopt(new OperatorIO());
    prof->SetTimeEnable(true);
    p.AddTracePoint("pipe_in", 0);
    prof->SetTimePrint(true, 3, "", 0);
    std::vector<bool> printed;
    {
        test::LogCapture log;
        for (int i = 0; i < 5; ++i) printed.push_back(!PrintPacketTrace(p).empty());
        // Calls while recording is off neither print nor count towards the period, even when
        // they fall on a printing call.
        prof->SetTimeEnable(false);
        EXPECT_EQ(PrintPacketTrace(p), "");
        prof->SetTimeEnable(true);
        for (int i = 0; i < 2; ++i) printed.push_back(!PrintPacketTrace(p).empty());
    }
    prof->SetTimePrint(false, 0, "", 0);
    prof->SetTimeEnable(false);
    EXPECT_EQ(printed, (std::vector<bool>{false, false, true, false, false, true, false}));
}

TEST(Profiler, RecordingOverwritesAndTravelsWithThePayload) {
    auto prof = Profiler::Get();
    Packet p = Adopt(new OperatorIO());
    prof->SetTimeEnable(true);
    prof->SetTimePrint(true, 1, "", 0);
    const int64_t before = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
    p.AddTracePoint("n_inQ_in", 4);
    p.AddTracePoint("n_inQ_in", 9);  // the later point replaces the earlier one
    const int64_t after = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    // A packet with a payload but no points prints nothing.
    Packet bare = Adopt(new OperatorIO());
    std::string bare_table;
    {
        test::LogCapture log;
        bare_table = PrintPacketTrace(bare);
    }
    prof->SetTimePrint(false, 0, "", 0);
    prof->SetTimeEnable(false);
    EXPECT_EQ(bare_table, "");
    ASSERT_EQ(p.Get().trace.size(), 1u);
    const TracePoint tp = p.Get().trace.at("n_inQ_in");
    EXPECT_EQ(tp.value, 9);
    EXPECT_GE(tp.tick, before);
    EXPECT_LE(tp.tick, after);
    // A duplicated payload carries the trace along.
    const OperatorIO copy(p.Get());
    ASSERT_EQ(copy.trace.count("n_inQ_in"), 1u);
    EXPECT_EQ(copy.trace.at("n_inQ_in").tick, tp.tick);
}

TEST(Profiler, TableDelaysAndQueueSizes) {
    auto prof = Profiler::Get();
    auto* io = new OperatorIO();
    const int64_t in = 5000000000;
    io->trace["pipe_in"] = TracePoint{7, 0, in};
    io->trace["n_inQ_in"] = TracePoint{7, 4, in + 22900000};      // 22.9 ms later
    io->trace["x_inQ_in2_out"] = TracePoint{8, 9, in - 1500000};  // 1.5 ms earlier
    io->trace["n_inQ_out"] = TracePoint{8, 3, in + 30000000};
    // The exit point does not serve as the entry point; a thread id is shown unsigned.
    io->trace["pipe_out"] = TracePoint{-1, 0, in + 40000000};
    Packet p = Adopt(io).SetCameraId(2).SetFrameId(11);
    prof->SetTimeEnable(true);
    prof->SetTimePrint(true, 1, "", 0);
    std::string table;
    {
        test::LogCapture log;
        table = PrintPacketTrace(p);
        // Without an entry point the delays are the ticks themselves in milliseconds.
        p.Get().trace.erase("pipe_in");
        const std::string no_entry = PrintPacketTrace(p);
        EXPECT_EQ(TraceRow(no_entry, "n_inQ_out"),
                  (std::vector<std::string>{"2", "n_inQ_out", "8", "2", "11", "5030000000", "5030",
                                            " "}));
        EXPECT_TRUE(TraceRow(no_entry, "pipe_in").empty());
    }
    prof->SetTimePrint(false, 0, "", 0);
    prof->SetTimeEnable(false);
    struct Row {
        const char* name;
        std::vector<std::string> cells;
    } rows[] = {
        {"x_inQ_in2_out", {"0", "x_inQ_in2_out", "8", "2", "11", "4998500000", "-1", "9"}},
        {"pipe_in", {"1", "pipe_in", "7", "2", "11", "5000000000", "0", " "}},
        {"n_inQ_in", {"2", "n_inQ_in", "7", "2", "11", "5022900000", "22", "4"}},
        {"n_inQ_out", {"3", "n_inQ_out", "8", "2", "11", "5030000000", "30", " "}},
        {"pipe_out", {"4", "pipe_out", "4294967295", "2", "11", "5040000000", "40", " "}},
    };
    for (const auto& r : rows) EXPECT_EQ(TraceRow(table, r.name), r.cells) << r.name;
}

TEST(Counters, FindOrCreateAndPrint) {
    BasicCounterFactory f;
    {
        test::LogCapture log;
        EXPECT_EQ(f.PrintCounters("", 0), "");
        EXPECT_FALSE(log.Contains("ZvPipe Counters:"));
    }
    Counter* b = f.FindOrCreate("b");
    b->AddOne();
    b->AddOne();
    f.FindOrCreate("a")->AddAmount(-1);
    EXPECT_EQ(f.FindOrCreate("b"), b);
    EXPECT_EQ(b->Value(), 2);
    test::LogCapture log;
    EXPECT_EQ(f.PrintCounters("", 0), "a: -1\nb: 2\n");
    EXPECT_TRUE(log.Contains("ZvPipe Counters:"));
}

// With a path the counters go into the file as well, behind a time block: appended while the
// file is under the limit (or there is none), the file rewritten when the text would pass it.
TEST(Counters, PrintIntoAFileAppendsOrRestartsAtTheLimit) {
    const std::string path =
        testing::TempDir() + "kv_counters_" + std::to_string(::getpid()) + ".txt";
    const std::string filler(2000, 'x');
    const struct {
        int limit_kb;
        bool filler_kept;
    } cases[] = {{0, true}, {-3, true}, {1, false}, {4, true}};
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::trunc) << filler;  // closed at the end of the line
        BasicCounterFactory f;
        f.FindOrCreate("frames")->AddAmount(7);
        test::LogCapture log;
        EXPECT_EQ(f.PrintCounters(path, c.limit_kb), "frames: 7\n");
        EXPECT_TRUE(log.Contains("frames: 7")) << c.limit_kb;
        std::ifstream in(path);
        const std::string file((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        EXPECT_EQ(file.rfind(filler, 0) == 0, c.filler_kept) << c.limit_kb;
        const std::string body = file.substr(c.filler_kept ? filler.size() : 0);
        // The time block: a blank line, the local time, a line break, then the text.
        ASSERT_GT(body.size(), 13u) << c.limit_kb;
        EXPECT_EQ(body[0], '\n') << c.limit_kb;
        EXPECT_EQ(body.substr(body.size() - 11), "frames: 7\n\n") << c.limit_kb;
    }
    ::unlink(path.c_str());
}

// The value is 64 bits wide, and the print follows the INFO level of the pipeline log: the text
// reaches the log with INFO alone on and does not with everything but INFO on.
TEST(Counters, SixtyFourBitValuesAndTheInfoLevel) {
    BasicCounterFactory f;
    Counter* up = f.FindOrCreate("up");
    for (int i = 0; i < 3; ++i) up->AddAmount(INT32_MAX);
    EXPECT_EQ(up->Value(), 3 * int64_t{INT32_MAX});
    Counter* down = f.FindOrCreate("down");
    down->AddAmount(INT32_MIN);
    down->AddAmount(INT32_MIN);
    EXPECT_EQ(down->Value(), 2 * int64_t{INT32_MIN});
    const std::string text = "down: -4294967296\nup: 6442450941\n";
    {
        test::LogCapture log(1 << kLogInfo);
        EXPECT_EQ(f.PrintCounters("", 0), text);
        EXPECT_TRUE(log.Contains("ZvPipe Counters:"));
        EXPECT_TRUE(log.Contains(text));
    }
    test::LogCapture log(0x7f & ~(1 << kLogInfo));
    EXPECT_EQ(f.PrintCounters("", 0), text);
    EXPECT_FALSE(log.Contains("ZvPipe Counters:"));
    EXPECT_FALSE(log.Contains("up: "));
}

// Threads that ask for the same new name share one counter, and no bump is lost.
TEST(Counters, ThreadsShareOneCounterPerName) {
    BasicCounterFactory f;
    constexpr int kThreads = 4, kBumps = 2000;
    std::vector<Counter*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&f, &seen, t] {
            seen[static_cast<size_t>(t)] = f.FindOrCreate("shared");
            for (int i = 0; i < kBumps; ++i) {
                seen[static_cast<size_t>(t)]->AddOne();
                seen[static_cast<size_t>(t)]->AddAmount(2);
            }
        });
    }
    for (auto& th : threads) th.join();
    for (Counter* c : seen) EXPECT_EQ(c, seen[0]);
    EXPECT_EQ(seen[0]->Value(), int64_t{kThreads} * kBumps * 3);
    EXPECT_EQ(f.PrintCounters("", 0), "shared: " + std::to_string(kThreads * kBumps * 3) + "\n");
}

}  // namespace

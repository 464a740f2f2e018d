/*
 * Reads the protobuf bytes in place, without building message objects, and stops at the first
 * refusal. onnxTensorsFit takes the model's graph through two steps: graphFits goes down through
 * nodes, attributes and nested graphs to tensorFits, which compares the product of the dims with
 * the elements held, and referencesResolve then follows the names of the main graph. Reader cuts
 * the bytes into fields, and forEachField hands them to a visitor whose false ends the walk.
 * Reader's pointers lead into the caller's buffer, which must stay unchanged during the call; only
 * names are copied.
 */
#include "platform/npu/onnx_tensor_check.h"

#include <initializer_list>
#include <set>
#include <string>

namespace kv {
namespace npu {

namespace {

// Field numbers of the ONNX messages the walk enters.
enum : uint32_t {
    // A number means something only inside its own message: 5 is an initializer in a graph, an
    // attribute in a node, a tensor in an attribute and int32 data in a tensor. Compare it only
    // while walking that message.
    kModelGraph = 7,
    kGraphNode = 1,
    kGraphInitializer = 5,
    kNodeAttribute = 5,
    kAttributeTensor = 5,
    kAttributeGraph = 6,
    kAttributeTensors = 10,
    kAttributeGraphs = 11,
    kTensorDims = 1,
    kTensorDataType = 2,
    kTensorFloatData = 4,
    kTensorInt32Data = 5,
    kTensorInt64Data = 7,
    kTensorRawData = 9,
    kTensorDoubleData = 10,
    kTensorUint64Data = 11,
    kGraphInput = 11,
    kGraphOutput = 12,
    kValueInfoName = 1,
    kTensorName = 8,
    kNodeInput = 1,
    kNodeOutput = 2,
};

// Bounds the recursion between graphFits and attributeFits, so that nested graphs cannot exhaust
// the stack. The main graph has depth 0; depth 16 is still read and 17 is refused.
const int kMaxDepth = 16;

// A cursor over borrowed bytes that moves from p towards end and never past it. After a failed
// read p may stand in the middle of a field, so the message has to be given up.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;

    bool varint(uint64_t& v) {
        v = 0;
        // Seven bits a byte, lowest first: 0x96 0x01 gives 22 + (1 << 7) = 150. Ten bytes at most,
        // the last at shift 63; a tenth byte that still has its top bit set is refused.
        for (int shift = 0; shift < 64; shift += 7) {
            if (p == end) return false;
            const uint8_t b = *p++;
            v |= uint64_t(b & 0x7f) << shift;
            if ((b & 0x80) == 0) return true;
        }
        return false;
    }
    // One field: its number, wire type and, for length-delimited ones, its bytes.
    bool field(uint32_t& number, uint32_t& wire, const uint8_t*& body, size_t& length,
               uint64_t& value) {
        uint64_t key;
        // The key holds the field number above three bits of wire type: 0x3a is 58, so field 7,
        // wire type 2. Number 0 and numbers above 29 bits are not valid protobuf.
        if (!varint(key) || (key >> 3) == 0 || (key >> 3) > 0x1fffffff) return false;
        number = uint32_t(key >> 3);
        wire = uint32_t(key & 7);
        body = nullptr;
        length = 0;
        switch (wire) {
            case 0:
                return varint(value);
            case 1:
                if (end - p < 8) return false;
                body = p;
                length = 8;
                p += 8;
                return true;
            case 2:
                // The length is compared as 64 bits with what is left before it is narrowed or
                // added to p, so a huge value can neither wrap nor move p past the end.
                if (!varint(value) || value > uint64_t(end - p)) return false;
                body = p;
                length = size_t(value);
                p += length;
                return true;
            case 5:
                if (end - p < 4) return false;
                body = p;
                length = 4;
                p += 4;
                return true;
            default:
                return false;  // groups are not part of ONNX
        }
    }
};

// Bytes per element in raw data, by ONNX type code. 0 stands for a type that cannot be measured
// this way, such as strings, and must not be used as a divisor.
size_t elementSize(uint64_t type) {
    switch (type) {
        case 2:
        case 3:
        case 9:
            return 1;  // UINT8, INT8, BOOL
        case 4:
        case 5:
        case 10:
        case 16:
            return 2;  // UINT16, INT16, FLOAT16, BFLOAT16
        case 1:
        case 6:
        case 12:
            return 4;  // FLOAT, INT32, UINT32
        case 7:
        case 11:
        case 13:
            return 8;  // INT64, DOUBLE, UINT64
        default:
            return 0;
    }
}

size_t countVarints(const uint8_t* p, size_t n) {
    size_t count = 0;
    // The last byte of a varint is the one with its top bit clear, so 0x96 0x01 0x05 counts as 2.
    // An unfinished varint at the end is not counted.
    for (size_t i = 0; i < n; i++)
        if ((p[i] & 0x80) == 0) count++;
    return count;
}

bool tensorFits(const uint8_t* data, size_t size) {
    Reader r{data, data + size};
    uint64_t elements = 1, type = 0;
    // Elements held per data field (typed fields may come packed or one by one).
    uint64_t held[16] = {};
    // Both arrays are indexed by field number, the largest being 11 (kTensorUint64Data); a data
    // field numbered 16 or more would need larger ones.
    bool present[16] = {};
    while (r.p != r.end) {
        uint32_t number, wire;
        const uint8_t* body;
        size_t length;
        uint64_t value;
        if (!r.field(number, wire, body, length, value)) return false;
        if (number == kTensorDims) {
            if (wire == 0) {
                // A negative dim arrives as a varint with bit 63 set. The overflow check keeps a
                // wrapped product from looking small: 2^32 times 2^32 would otherwise become 0 and
                // need no data.
                if (int64_t(value) < 0 || __builtin_mul_overflow(elements, value, &elements))
                    return false;
            } else if (wire == 2) {
                Reader packed{body, body + length};
                while (packed.p != packed.end) {
                    uint64_t d;
                    if (!packed.varint(d) || int64_t(d) < 0 ||
                        __builtin_mul_overflow(elements, d, &elements))
                        return false;
                }
            }
        } else if (number == kTensorDataType && wire == 0) {
            type = value;
        } else if (number == kTensorRawData && wire == 2) {
            // Assigned, not added: raw data is a single field whose last occurrence counts, while
            // the typed fields are repeated and add up.
            present[number] = true;
            held[number] = length;  // in bytes; divided by the element size below
        } else if (number == kTensorFloatData || number == kTensorInt32Data ||
                   number == kTensorInt64Data || number == kTensorDoubleData ||
                   number == kTensorUint64Data) {
            present[number] = true;
            if (wire == 2) {
                const bool fixed = number == kTensorFloatData || number == kTensorDoubleData;
                held[number] += fixed ? length / (number == kTensorFloatData ? 4 : 8)
                                      : countVarints(body, length);
            } else {
                held[number] += 1;
            }
        }
    }
    if (present[kTensorRawData]) {
        // Done after the loop because the type may come after the raw data in the bytes. Dims 2
        // and 3 of FLOAT need 6 elements: 24 bytes give 6, while 23 give 5 and are refused.
        const size_t es = elementSize(type);
        if (es == 0) return held[kTensorRawData] == 0 && elements == 0;
        held[kTensorRawData] /= es;
    }
    bool any = false;
    for (uint32_t f : {kTensorRawData, kTensorFloatData, kTensorInt32Data, kTensorInt64Data,
                       kTensorDoubleData, kTensorUint64Data}) {
        if (!present[f]) continue;
        any = true;
        // Each data field present must be long enough by itself, since nothing here tells which
        // one the reader will use.
        if (held[f] < elements) return false;
    }
    // With no data field at all, only a tensor with a zero dim passes. One without dims is a
    // scalar and needs one element, as elements starts at 1.
    return any || elements == 0;
}

// Calls visit(number, wire, body, length) for every field of a message; false when the message
// is not well formed or a visit refuses.
template <class Visit>
bool forEachField(const uint8_t* data, size_t size, Visit visit) {
    Reader r{data, data + size};
    while (r.p != r.end) {
        uint32_t number, wire;
        const uint8_t* body;
        size_t length;
        uint64_t value;
        // The varint value is not handed on, which is why tensorFits, needing dims and type, has a
        // loop of its own.
        if (!r.field(number, wire, body, length, value) || !visit(number, wire, body, length))
            return false;
    }
    return true;
}

bool graphFits(const uint8_t* data, size_t size, int depth);

bool attributeFits(const uint8_t* data, size_t size, int depth) {
    return forEachField(
        data, size, [depth](uint32_t number, uint32_t wire, const uint8_t* body, size_t length) {
            if (wire != 2) return true;
            if (number == kAttributeTensor || number == kAttributeTensors)
                return tensorFits(body, length);
            // Only entering a nested graph adds to the depth; nodes and attributes keep that of
            // their graph.
            if (number == kAttributeGraph || number == kAttributeGraphs)
                return graphFits(body, length, depth + 1);
            return true;
        });
}

bool graphFits(const uint8_t* data, size_t size, int depth) {
    if (depth > kMaxDepth) return false;
    return forEachField(
        data, size, [depth](uint32_t number, uint32_t wire, const uint8_t* body, size_t length) {
            if (wire != 2) return true;
            if (number == kGraphInitializer) return tensorFits(body, length);
            if (number != kGraphNode) return true;
            return forEachField(
                body, length, [depth](uint32_t n, uint32_t w, const uint8_t* b, size_t l) {
                    return n != kNodeAttribute || w != 2 || attributeFits(b, l, depth);
                });
        });
}

// The text of the name field of a message (empty when it has none).
std::string nameOf(const uint8_t* data, size_t size, uint32_t field) {
    std::string name;
    forEachField(data, size,
                 [&](uint32_t number, uint32_t wire, const uint8_t* body, size_t length) {
                     if (number == field && wire == 2)
                         name.assign(reinterpret_cast<const char*>(body), length);
                     return true;
                 });
    return name;
}

// Every node reads only what exists before it (graph inputs, initializers, outputs of earlier
// nodes) and every graph output is made: the importer dereferences what a name leads to.
bool referencesResolve(const uint8_t* data, size_t size) {
    // Inputs and initializers are gathered in a pass of their own because they may follow the
    // nodes in the bytes. Its result can be ignored: graphFits has already read the same fields to
    // the end.
    std::set<std::string> known;
    forEachField(data, size,
                 [&](uint32_t number, uint32_t wire, const uint8_t* body, size_t length) {
                     if (wire == 2 && number == kGraphInput)
                         known.insert(nameOf(body, length, kValueInfoName));
                     if (wire == 2 && number == kGraphInitializer)
                         known.insert(nameOf(body, length, kTensorName));
                     return true;
                 });
    bool resolved = forEachField(
        data, size, [&](uint32_t number, uint32_t wire, const uint8_t* body, size_t length) {
            if (wire != 2 || number != kGraphNode) return true;
            // Held back until the whole node is read, so a node cannot satisfy an input with its
            // own output, whatever the order of its fields.
            std::set<std::string> outputs;
            bool inputsKnown =
                forEachField(body, length, [&](uint32_t n, uint32_t w, const uint8_t* b, size_t l) {
                    if (w != 2) return true;
                    const std::string name(reinterpret_cast<const char*>(b), l);
                    if (n == kNodeOutput) outputs.insert(name);
                    // An empty name marks an optional input that was left out, so it needs no
                    // definition.
                    return n != kNodeInput || name.empty() || known.count(name) != 0;
                });
            known.insert(outputs.begin(), outputs.end());
            return inputsKnown;
        });
    return resolved &&
           forEachField(data, size,
                        [&](uint32_t number, uint32_t wire, const uint8_t* body, size_t length) {
                            return wire != 2 || number != kGraphOutput ||
                                   known.count(nameOf(body, length, kValueInfoName)) != 0;
                        });
}

}  // namespace

bool onnxTensorsFit(const uint8_t* data, size_t size) {
    if (data == nullptr) return false;
    bool graph = false;
    const bool formed = forEachField(
        data, size, [&graph](uint32_t number, uint32_t wire, const uint8_t* body, size_t length) {
            if (number != kModelGraph || wire != 2) return true;
            // Remembers that a graph was seen: empty input is a well-formed message too, yet it
            // must be refused.
            graph = true;
            return graphFits(body, length, 0) && referencesResolve(body, length);
        });
    return formed && graph;
}

}  // namespace npu
}  // namespace kv

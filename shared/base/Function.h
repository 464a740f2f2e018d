// A callable value of five words: function pointer (or the pointer part of a member-function
// pointer), the member-function pointer's adjustment, the object, the kind and the type-name text
// of the object's class. Timers, thread bodies and signals carry their procedures this way.
#pragma once

#include <cstddef>
#include <cstring>
#include <typeinfo>

namespace Zorvan {
namespace Infra {
namespace Detail {

// Records an unusual kind code of a function object in the calling thread's diagnostic slot.
void setCurrentFunctionReuse(unsigned int kind);

// The class member-function pointers are carried through; the two-word layout is that of the
// Itanium C++ ABI (pointer or virtual offset, then this-adjustment).
class CAnyObject {};

template <class R, class... A>
class TFunctionBase {
public:
    enum Kind { kindEmpty = 0, kindMember = 1, kindPointer = 2 };

    TFunctionBase()
        : m_function(nullptr),
          m_adjust(0),
          m_object(nullptr),
          m_kind(kindEmpty),
          m_typeName(nullptr) {}

    TFunctionBase(R (*function)(A...))
        : m_function(reinterpret_cast<void*>(function)),
          m_adjust(0),
          m_object(nullptr),
          m_kind(function != nullptr ? kindPointer : kindEmpty),
          m_typeName(nullptr) {}

    template <class O>
    TFunctionBase(R (O::*member)(A...), O* object) : TFunctionBase() {
        static_assert(sizeof(member) == 2 * sizeof(void*), "two-word member-function pointers");
        if (member == nullptr) return;
        std::memcpy(&m_function, &member, sizeof(void*));
        std::memcpy(&m_adjust, reinterpret_cast<const char*>(&member) + sizeof(void*),
                    sizeof(void*));
        m_object = object;
        m_kind = kindMember;
        m_typeName = typeid(O*).name();
    }

    // The raw five words, as the compatibility layer builds them.
    TFunctionBase(void* function, std::ptrdiff_t adjust, void* object, int kind,
                  const char* typeName)
        : m_function(function),
          m_adjust(adjust),
          m_object(object),
          m_kind(kind),
          m_typeName(typeName) {}

    bool empty() const { return m_kind == kindEmpty; }
    int kind() const { return m_kind; }
    void* object() const { return m_object; }
    const char* typeName() const { return m_typeName; }
    void clear() { *this = TFunctionBase(); }

    bool operator==(const TFunctionBase& o) const {
        return m_function == o.m_function && m_adjust == o.m_adjust && m_object == o.m_object &&
               m_kind == o.m_kind;
    }

    // An empty value returns a default result.
    R operator()(A... args) const {
        if (m_kind == kindPointer) return reinterpret_cast<R (*)(A...)>(m_function)(args...);
        if (m_kind == kindEmpty) return R();
        if (m_kind < -1 || m_kind > 15) setCurrentFunctionReuse(static_cast<unsigned int>(m_kind));
        typedef R (CAnyObject::*Member)(A...);
        Member member;
        std::memcpy(&member, &m_function, sizeof(void*));
        std::memcpy(reinterpret_cast<char*>(&member) + sizeof(void*), &m_adjust, sizeof(void*));
        return (static_cast<CAnyObject*>(m_object)->*member)(args...);
    }

private:
    void* m_function;
    std::ptrdiff_t m_adjust;
    void* m_object;
    int m_kind;
    const char* m_typeName;
};

}  // namespace Detail

template <class R, class A>
class TFunction1 : public Detail::TFunctionBase<R, A> {
public:
    using Detail::TFunctionBase<R, A>::TFunctionBase;
    TFunction1() = default;
};

template <class R, class A1, class A2>
class TFunction2 : public Detail::TFunctionBase<R, A1, A2> {
public:
    using Detail::TFunctionBase<R, A1, A2>::TFunctionBase;
    TFunction2() = default;
};

template <class R, class A1, class A2, class A3>
class TFunction3 : public Detail::TFunctionBase<R, A1, A2, A3> {
public:
    using Detail::TFunctionBase<R, A1, A2, A3>::TFunctionBase;
    TFunction3() = default;
};

template <class R, class A1, class A2, class A3, class A4>
class TFunction4 : public Detail::TFunctionBase<R, A1, A2, A3, A4> {
public:
    using Detail::TFunctionBase<R, A1, A2, A3, A4>::TFunctionBase;
    TFunction4() = default;
};

}  // namespace Infra
}  // namespace Zorvan

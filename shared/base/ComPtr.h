// Holds one reference of a component (and of its remote client, if any); releases both when it
// goes out of scope.
#pragma once

#include "shared/base/Log.h"

namespace Zorvan {
namespace Component {

class IUnknown;
class IClient;

namespace Detail {
class CComponentHelper;
}

template <class T>
class TComPtr {
public:
    TComPtr() : m_ptr(nullptr), m_client(nullptr) {}
    TComPtr(decltype(nullptr)) : TComPtr() {}
    // Takes over the references of object and client; an object of another type gives null
    // (its reference is then released).
    TComPtr(IUnknown* object, IClient* client);
    TComPtr(const TComPtr& other);
    TComPtr& operator=(const TComPtr& other) {
        if (this != &other && m_ptr != other.m_ptr) {
            TComPtr copy(other);
            swap(copy);
        }
        return *this;
    }
    ~TComPtr();

    void swap(TComPtr& other) {
        if (this == &other) return;
        T* ptr = m_ptr;
        IClient* client = m_client;
        m_ptr = other.m_ptr;
        m_client = other.m_client;
        other.m_ptr = ptr;
        other.m_client = client;
    }

    T* operator->() const;
    T* get() const { return m_ptr; }
    bool isEmpty() const { return m_ptr == nullptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

private:
    T* m_ptr;
    IClient* m_client;
};

}  // namespace Component
}  // namespace Zorvan

#include "shared/base/Component.h"

namespace Zorvan {
namespace Component {

template <class T>
TComPtr<T>::TComPtr(IUnknown* object, IClient* client)
    : m_ptr(object != nullptr ? dynamic_cast<T*>(object) : nullptr), m_client(client) {
    if (object != nullptr && m_ptr == nullptr) Detail::CComponentHelper::release(object);
}

template <class T>
TComPtr<T>::TComPtr(const TComPtr& other) : m_ptr(other.m_ptr), m_client(other.m_client) {
    Detail::CComponentHelper::addRef(m_ptr);
    Detail::CComponentHelper::addRef(m_client);
}

template <class T>
TComPtr<T>::~TComPtr() {
    Detail::CComponentHelper::release(m_ptr);
    Detail::CComponentHelper::release(m_client);
}

template <class T>
T* TComPtr<T>::operator->() const {
    Detail::CComponentHelper::setAsCurrentUser(m_client);
    if (m_ptr == nullptr)
        ::Zorvan::Infra::Detail::assertionFailed("m_ptr != NULL", __PRETTY_FUNCTION__, __FILE__,
                                                 __LINE__);
    return m_ptr;
}

}  // namespace Component
}  // namespace Zorvan

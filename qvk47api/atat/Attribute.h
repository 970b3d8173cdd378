// One typed setting of a device session.
//
// An attribute keeps three values (default, desired, coerced), who wrote the
// desired value last, a dirty flag and its three strategies. Every change of
// the desired value runs through one guarded set that restores the previous
// values when the range or the after-hook fails.
#pragma once

#include <cstdint>
#include <string>

#include "atat/Strategies.h"
#include "atat/ValueTypes.h"
#include "midt/AttributeInterfaces.h"

namespace atat {

/// Who wrote the desired value last.
enum Author : int32_t {
    kAuthorDefault = 0,        ///< construction or reset
    kAuthorApi = 1,            ///< public set
    kAuthorDesiredWriter = 2,  ///< a rule, through writeDesired
};

template <class T>
class Attribute : public virtual iattr::AttributeInterface<T> {
public:
    /// Null strategies are replaced by the shared null objects of T; a null
    /// channel means session-wide ("").
    Attribute(int32_t id, const char* channel, bool dirty, const T& defaultValue, Range<T>* range,
              Getter<T>* getter, Setter<T>* setter)
        : author(kAuthorDefault),
          id(id),
          channelName(channel ? channel : ""),
          dirty(dirty),
          defaultValue(defaultValue),
          desiredValue(defaultValue),
          coercedValue(defaultValue),
          range(range ? range : &sharedNullRange<T>),
          getter(getter ? getter : &sharedNullGetter<T>),
          setter(setter ? setter : &sharedNullSetter<T>) {}

    Attribute(const Attribute&) = delete;
    Attribute& operator=(const Attribute&) = delete;
    ~Attribute() override = default;

    iattr::AttributeInterface<T>& getAttribute() override { return *this; }

    int32_t getId() const override { return id; }
    const char* getChannelName() const override { return channelName.c_str(); }
    int32_t getAuthor() const { return author; }
    bool isAuthorApi() const override { return author == kAuthorApi; }
    bool isAuthorDesiredWriter() const override { return author == kAuthorDesiredWriter; }

    bool isDirty() const override { return dirty; }
    /// Stores the flag; a graph-bound attribute also marks its node.
    void setDirty(bool value) override { dirty = value; }

    void reset() override {
        const T value = defaultValue;
        setWithRollback(value, kAuthorDefault, &Setter<T>::beforeReset, &Setter<T>::afterReset);
    }
    void writeDesired(const T& value) override {
        setWithRollback(value, kAuthorDesiredWriter, nullptr, nullptr);
    }
    void writeCoerced(const T& value) override { coercedValue = value; }

    T readDesired() const override { return desiredValue; }
    T readCoerced() const override { return coercedValue; }
    T readDefault() const override { return defaultValue; }

    /// The typed public set (author: the API).
    void setValue(const T& value) override {
        setWithRollback(value, kAuthorApi, &Setter<T>::beforeSet, &Setter<T>::afterSet);
    }
    /// A set made by the library itself, checked like a public set.
    void setChecked(const T& value) {
        setWithRollback(value, kAuthorApi, &Setter<T>::beforeSet, &Setter<T>::afterSet);
    }
    /// The coerced value after the getter's beforeGet and refresh.
    T getValue() override {
        getter->beforeGet(*this);
        getter->refresh(*this);
        return coercedValue;
    }
    /// The desired value; runs no strategy.
    T getDesiredValue() override { return this->readDesired(); }

    /// What a guarded set puts back when it fails.
    struct Saved {
        T desired;
        T coerced;
        int32_t author;
    };
    Saved save() const { return Saved{desiredValue, coercedValue, author}; }
    /// Puts saved values back without any strategy, as a failed guarded set
    /// does, and marks the attribute dirty. For a caller that must undo a
    /// change this attribute accepted because a later step of the caller failed.
    void restore(const Saved& saved) {
        desiredValue = saved.desired;
        coercedValue = saved.coerced;
        author = saved.author;
        this->setDirty(true);
    }

protected:
    using Hook = void (Setter<T>::*)(iattr::AttributeInterface<T>&);

    /// The guarded set behind setValue, reset and writeDesired: before-hook;
    /// when value or author differ, store the value, its coercion and the
    /// author and mark dirty; after-hook. A failure after the before-hook
    /// restores desired value, coerced value and author, marks dirty and
    /// rethrows. Null hooks are not called.
    void setWithRollback(const T& value, int32_t newAuthor, Hook before, Hook after) {
        const Saved saved = save();
        if (before) {
            (setter->*before)(*this);
        }
        try {
            // `!=` is the change test: a NaN always differs, -0.0 equals 0.0.
            if (value != desiredValue || newAuthor != author) {
                desiredValue = value;
                coercedValue = coerceWithContext(desiredValue);
                author = newAuthor;
                this->setDirty(true);
            }
            if (after) {
                (setter->*after)(*this);
            }
        } catch (...) {
            // Every failure restores the values, not only standard exceptions:
            // a half-written attribute would keep a desired value that neither
            // the range accepted nor the graph was told about.
            restore(saved);
            throw;
        }
    }

private:
    T coerceWithContext(const T& value) {
        try {
            return range->coerce(value);
        } catch (qverr::ExceptionBase& e) {
            addAttributeContext(e, id, channelName.c_str());
            throw;
        }
    }

    int32_t author;
    int32_t id;
    std::string channelName;
    bool dirty;
    T defaultValue;
    T desiredValue;
    T coercedValue;
    Range<T>* range;
    Getter<T>* getter;
    Setter<T>* setter;
};

#define QV_DECLARE_ATTRIBUTE(T) extern template class Attribute<T>;
QV_ATTRIBUTE_VALUE_TYPES(QV_DECLARE_ATTRIBUTE)
#undef QV_DECLARE_ATTRIBUTE

} // namespace atat

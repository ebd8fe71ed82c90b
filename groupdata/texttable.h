#pragma once

#include <QByteArrayView>

#include <cstring>
#include <vector>

// Tables from short texts (names, keys of the game's strings) to numbers:
// open addressing and a hash taken eight bytes at a time, some times cheaper
// than QHash's seeded hash for the thousands of look-ups a link makes.

// The hash of a text, eight bytes at a time: a few cycles for the short
// names of declarations, where Qt's seeded hash costs a call and many rounds.
inline quint32 TextHash(QByteArrayView text)
{
    constexpr quint64 Multiplier = 0x9E3779B97F4A7C15ull;
    quint64 hash = quint64(text.size()) * Multiplier;
    const char *bytes = text.data();
    qsizetype left = text.size();
    for (; left >= 8; left -= 8, bytes += 8) {
        quint64 word;
        std::memcpy(&word, bytes, 8);
        hash = (hash ^ word) * Multiplier;
        hash ^= hash >> 29;
    }
    quint64 word = 0;
    for (qsizetype i = 0; i < left; ++i)
        word |= quint64(static_cast<unsigned char>(bytes[i])) << (8 * i);
    hash = (hash ^ word) * Multiplier;
    return quint32(hash ^ (hash >> 32));
}

// Numbers by a text each number stands for: the caller gives the text of a
// number back (keyOf), so a slot holds only the number and the text's hash,
// eight bytes, and a table of thousands of keys stays small. The first
// number stored for a text keeps it.
class KeyedIndex
{
public:
    // Room for expected numbers before it first grows.
    explicit KeyedIndex(qsizetype expected = 0)
    {
        size_t room = 16;
        while (room < 2 * size_t(expected))
            room *= 2;
        slots_.resize(room);
    }

    // The number stored for key, or -1.
    template <typename KeyOf>
    int Find(QByteArrayView key, KeyOf keyOf) const
    {
        const quint32 hash = TextHash(key);
        const size_t mask = slots_.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot &slot = slots_[at];
            if (slot.Value < 0)
                return -1;
            if (slot.Hash == hash && keyOf(slot.Value) == key)
                return slot.Value;
        }
    }

    // Stores value (whose text keyOf(value) is key) unless key holds a
    // number already; false then.
    template <typename KeyOf>
    bool Insert(QByteArrayView key, int value, KeyOf keyOf)
    {
        if (2 * (count_ + 1) > slots_.size())
            Grow();
        const quint32 hash = TextHash(key);
        const size_t mask = slots_.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot &slot = slots_[at];
            if (slot.Value < 0) {
                slot = {hash, value};
                ++count_;
                return true;
            }
            if (slot.Hash == hash && keyOf(slot.Value) == key)
                return false;
        }
    }

private:
    struct Slot
    {
        quint32 Hash = 0;
        int Value = -1;
    };

    void Grow()
    {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (const Slot &slot : old) {
            if (slot.Value < 0)
                continue;
            size_t at = slot.Hash & mask;
            while (slots_[at].Value >= 0)
                at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
};

// A table from texts to numbers that holds views of the texts: they must
// outlive it, unchanged.
class TextTable
{
public:
    // Room for expected texts before it first grows.
    explicit TextTable(qsizetype expected = 0)
        : index_(expected)
    {
        keys_.reserve(size_t(expected));
    }

    // The number stored for key, or -1.
    int Find(QByteArrayView key) const
    {
        const int at = index_.Find(key, [this](int i) { return keys_[size_t(i)]; });
        return at < 0 ? -1 : values_[size_t(at)];
    }

    // Stores value under key unless the key holds a number already; false then.
    bool Insert(QByteArrayView key, int value)
    {
        keys_.push_back(key);
        if (!index_.Insert(key, int(keys_.size()) - 1, [this](int i) { return keys_[size_t(i)]; })) {
            keys_.pop_back();
            return false;
        }
        values_.push_back(value);
        return true;
    }

private:
    KeyedIndex index_;
    std::vector<QByteArrayView> keys_;
    std::vector<int> values_;
};

#pragma once

#include <QByteArrayView>

#include <cstring>
#include <vector>

// A table from texts to numbers, for the many short names and keys a link
// looks up: open addressing and a hash taken eight bytes at a time, some
// times cheaper than QHash's seeded hash. It holds views: the texts must
// outlive it, unchanged. Part of the hash is kept in each slot, so that keys
// of one length (all keys of a library are) are compared only when they
// likely match.
class TextTable
{
public:
    // Room for expected texts before it first grows.
    explicit TextTable(qsizetype expected = 0)
    {
        size_t room = 16;
        while (room < 2 * size_t(expected))
            room *= 2;
        slots_.resize(room);
    }

    // The number stored for key, or -1.
    int Find(QByteArrayView key) const
    {
        const size_t hash = Hash(key);
        const size_t mask = slots_.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot &slot = slots_[at];
            if (slot.Value < 0)
                return -1;
            if (Holds(slot, quint32(hash), key))
                return slot.Value;
        }
    }

    // Stores value under key unless the key holds a number already; false then.
    bool Insert(QByteArrayView key, int value)
    {
        if (2 * (count_ + 1) > slots_.size())
            Grow();
        const size_t hash = Hash(key);
        const size_t mask = slots_.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot &slot = slots_[at];
            if (slot.Value < 0) {
                slot = {key.data(), quint32(key.size()), quint32(hash), value};
                ++count_;
                return true;
            }
            if (Holds(slot, quint32(hash), key))
                return false;
        }
    }

private:
    struct Slot
    {
        const char *Data = nullptr;
        quint32 Size = 0;
        quint32 Hash = 0;
        int Value = -1;
    };

    static bool Holds(const Slot &slot, quint32 hash, QByteArrayView key)
    {
        return slot.Hash == hash && slot.Size == quint32(key.size())
               && std::memcmp(slot.Data, key.data(), slot.Size) == 0;
    }

    static size_t Hash(QByteArrayView key)
    {
        constexpr quint64 Multiplier = 0x9E3779B97F4A7C15ull;
        quint64 hash = quint64(key.size()) * Multiplier;
        const char *bytes = key.data();
        qsizetype left = key.size();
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
        return size_t(hash ^ (hash >> 32));
    }

    void Grow()
    {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (const Slot &slot : old) {
            if (slot.Value < 0)
                continue;
            size_t at = Hash(QByteArrayView(slot.Data, slot.Size)) & mask;
            while (slots_[at].Value >= 0)
                at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;

public:
    qsizetype size() const { return qsizetype(count_); }
};

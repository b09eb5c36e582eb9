#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct zip;

namespace OlvarenVesh::veshamp {

// Ceilings that keep a package from exhausting memory: one entry, and all
// entries of one package together once inflated.
inline constexpr uint64_t kMaxPayloadEntryBytes = 268435456;     // 256 MiB
inline constexpr uint64_t kMaxPayloadInflatedBytes = 1073741824; // 1 GiB

// A ZIP payload opened in place over a caller's buffer (no copy); the
// buffer must outlive the archive. Counts the bytes inflated from it.
class PayloadArchive {
public:
    PayloadArchive() = default;
    ~PayloadArchive();
    PayloadArchive(const PayloadArchive&) = delete;
    PayloadArchive& operator=(const PayloadArchive&) = delete;

    bool open(const uint8_t* data, std::size_t size, std::string* message);
    void close();
    bool isOpen() const { return archive_ != nullptr; }

    // Entry lookup compares the whole path, letters without regard to case.
    bool hasEntry(const std::string& name) const;
    // Uncompressed size from the entry's directory record.
    bool declaredSize(const std::string& name, uint64_t& size) const;

    uint64_t inflatedBytes() const { return inflated_; }

private:
    friend bool extractPayloadFile(PayloadArchive&, const std::string&, std::string&, std::string*);
    long long locate(const std::string& name) const;

    zip* archive_ = nullptr;
    uint64_t inflated_ = 0;
};

// Copies one entry into out. The declared size is checked before anything
// is inflated, and the inflated bytes are counted against it while reading,
// so an entry whose directory record lies about its size is refused too.
bool extractPayloadFile(PayloadArchive& archive, const std::string& name, std::string& out,
                        std::string* message);

// The message for a package whose entries would inflate past the total cap.
std::string inflatedTotalMessage();

}  // namespace OlvarenVesh::veshamp

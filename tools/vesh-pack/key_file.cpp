/*
 * Writes and reads the key files used for signing. Both directions first walk up from the file's
 * folder looking for a git work tree and refuse to go on if there is one. Writing stores the seed
 * as hex and then the public key beside it; reading decodes the seed and derives the whole pair
 * from it again. Buffers that held the seed are wiped before the result is reported.
 */
#include "tools/vesh-pack/key_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "plugin/amp/package/secure_wipe.h"

namespace vesh_pack {

using OlvarenVesh::veshamp::secureWipe;

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// write may take only part of the text, so each round goes on from done. An interrupted call is
// repeated; a return of 0 counts as failure, which keeps the loop from spinning.
bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool refuseInsideWorkTree(const std::filesystem::path& file, std::string& message) {
    const auto tree = enclosingWorkTree(file);
    if (tree.empty()) return true;
    message = file.string() + ": refusing to keep a private key inside the git work tree " + tree.string();
    return false;
}

}  // namespace

// High half first, two digits a byte: 0xaf gives digits[10] and digits[15], "af".
std::string toHex(const uint8_t* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

// weakly_canonical also resolves paths whose last part does not exist yet, as with a key about to
// be made. A .git of either sort, folder or file, marks a tree. The root is its own parent, so the
// loop needs the explicit break there.
std::filesystem::path enclosingWorkTree(const std::filesystem::path& file) {
    std::error_code ec;
    auto dir = std::filesystem::weakly_canonical(std::filesystem::absolute(file, ec), ec).parent_path();
    while (!dir.empty()) {
        if (std::filesystem::exists(dir / ".git", ec)) return dir;
        if (dir == dir.root_path()) break;
        dir = dir.parent_path();
    }
    return {};
}

bool writeKeyFiles(const std::filesystem::path& file, const OlvarenVesh::veshamp::Ed25519KeyPair& keys,
                   std::string& message) {
    if (!refuseInsideWorkTree(file, message)) return false;
    // O_EXCL makes the open fail when the file exists, which is what keeps an old key from being
    // overwritten.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        message = file.string() + ": " + std::strerror(errno);
        return false;
    }
    auto seed = OlvarenVesh::veshamp::ed25519Seed(keys);
    std::string text = toHex(seed.data(), seed.size()) + "\n";
    // The umask can only clear bits; make the mode exact anyway.
    const bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    // Wiped before ok is looked at, so the early return below cannot skip it.
    secureWipe(text.data(), text.size());
    secureWipe(seed.data(), seed.size());
    // close comes first in the condition so that it runs even when the write has failed.
    if (::close(fd) != 0 || !ok) {
        message = file.string() + ": cannot write the private key";
        // A partial file left here would make the next attempt fail on O_EXCL.
        std::filesystem::remove(file);
        return false;
    }

    const auto pub = std::filesystem::path(file.string() + ".pub");
    std::ofstream out(pub, std::ios::binary | std::ios::trunc);
    out << toHex(keys.publicKey.data(), keys.publicKey.size()) << "\n";
    if (!out.flush()) {
        message = pub.string() + ": cannot write the public key";
        return false;
    }
    return true;
}

bool readPrivateKey(const std::filesystem::path& file, OlvarenVesh::veshamp::Ed25519KeyPair& keys,
                    std::string& message) {
    if (!refuseInsideWorkTree(file, message)) return false;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        message = file.string() + ": " + std::strerror(errno);
        return false;
    }
    // Larger than the 65 bytes of a valid file, so a longer one shows in the count and is refused.
    char text[80];
    ssize_t n;
    do {
        n = ::read(fd, text, sizeof text);
    } while (n < 0 && errno == EINTR);
    ::close(fd);

    uint8_t seed[32];
    bool ok = n == 64 || (n == 65 && text[64] == '\n');
    // Stops at the first bad pair; "4f" becomes 4 * 16 + 15 = 79. The rest of seed is then unset,
    // and the && below keeps it from being used.
    for (int i = 0; ok && i < 32; ++i) {
        const int hi = hexValue(text[2 * i]), lo = hexValue(text[2 * i + 1]);
        ok = hi >= 0 && lo >= 0;
        seed[i] = static_cast<uint8_t>(ok ? hi * 16 + lo : 0);
    }
    ok = ok && OlvarenVesh::veshamp::ed25519KeyPairFromSeed(seed, keys);
    secureWipe(text, sizeof text);
    secureWipe(seed, sizeof seed);
    if (!ok) message = file.string() + ": not a private key file of vesh-pack keygen";
    return ok;
}

}  // namespace vesh_pack

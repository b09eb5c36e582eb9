/*
 * Makes an Ed25519 key pair, stores it through writeKeyFiles and, once both files are written,
 * prints the public key with the build flag that takes it.
 */
#include <iostream>

#include "plugin/amp/package/ed25519_sign.h"
#include "tools/vesh-pack/commands.h"
#include "tools/vesh-pack/key_file.h"

namespace vesh_pack {

int runKeygen(const std::vector<std::string>& args) {
    std::string file;
    int status = 0;
    if (!parseFileArgument(args, "usage: vesh-pack keygen OUT.key\n", &file, &status)) return status;
    OlvarenVesh::veshamp::Ed25519KeyPair keys;
    if (!OlvarenVesh::veshamp::generateEd25519KeyPair(keys)) {
        std::cerr << "vesh-pack: cannot generate a key pair\n";
        return 1;
    }
    std::string message;
    if (!writeKeyFiles(file, keys, message)) {
        std::cerr << "vesh-pack: " << message << "\n";
        return 1;
    }
    // The same hex text as in the .pub file. KEY-ID is printed literally, for the user to replace
    // with an id of their own.
    const std::string pub = toHex(keys.publicKey.data(), keys.publicKey.size());
    std::cout << "private key: " << file << " (mode 0600, keep it out of any repository)\n"
              << "public key:  " << file << ".pub\n"
              << "             " << pub << "\n"
              << "trust it in a build with -DVESH_TRUSTED_KEYS=KEY-ID=" << pub << "\n";
    return 0;
}

}  // namespace vesh_pack

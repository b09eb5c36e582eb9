#pragma once

#include <string>
#include <string_view>

namespace OlvarenVesh {

// ASCII letters lower-cased byte by byte; every other byte kept. The one way
// the library compares names, tags, extensions and keys without case.
std::string lowerAscii(std::string_view text);

// A library-relative path (or archive entry name) that cannot leave the
// library: no ':', no leading '/' or '\', no ".." element and no '\' inside
// an element. Empty passes; callers that need a path test for it.
bool isSafeRelativePath(std::string_view rel);

// The same path without "." and empty elements ("./a//b" is "a/b"), so tests
// on its leading folders see the folders the file system sees.
std::string withoutDotElements(std::string_view rel);

}  // namespace OlvarenVesh

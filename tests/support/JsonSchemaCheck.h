// Every JSON document that the tests produce, checked against the
// repository's JSON Schema for it (doc/schema), by Debian's python3-jsonschema
// (tests/support/validate-json).
#pragma once

#include <string>

namespace wexal::test {

// The schemas of doc/schema that documents are checked against.
inline constexpr const char* kDocumentSchema = "document.json";  // any wexal-cli --json document

// What the schema named schema (a file of doc/schema) finds wrong with text,
// one reason after another; empty when text is a valid document. The first
// call starts one validating process for the test program's lifetime.
std::string SchemaProblems(const std::string& text, const char* schema = kDocumentSchema);

}  // namespace wexal::test

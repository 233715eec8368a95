// Every JSON document that the tests produce, checked against its schema.
#include "tests/support/JsonSchemaCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace wexal::test {

namespace {

// One validate-json --serve process for one schema: documents go to its
// standard input, its answers come back a line each. The pipes are closed
// on exec, so that no program a test starts holds them; the process ends
// when the test program does and its input reaches its end.
class Validator {
  public:
    explicit Validator(const std::string& schema) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        const std::string path = std::string(WEXAL_SCHEMA_DIR) + "/" + schema;
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::execl(WEXAL_JSON_VALIDATOR, WEXAL_JSON_VALIDATOR, "--serve", path.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        if (pid < 0) {
            ::close(in[1]);
            ::close(out[0]);
            return;
        }
        toValidator_ = in[1];
        fromValidator_ = ::fdopen(out[0], "r");
    }

    // The validator's answer for text: "ok", its reasons, or why there was none.
    std::string Check(const std::string& text) {
        if (toValidator_ < 0 || fromValidator_ == nullptr) return "the validator could not start";
        const std::string message = std::to_string(text.size()) + "\n" + text;
        for (size_t done = 0; done < message.size();) {
            const ssize_t put = ::write(toValidator_, message.data() + done, message.size() - done);
            if (put <= 0) return "the validator took no document (" WEXAL_JSON_VALIDATOR ")";
            done += static_cast<size_t>(put);
        }
        std::string answer;
        for (int c; (c = std::fgetc(fromValidator_)) != EOF && c != '\n';)
            answer.push_back(static_cast<char>(c));
        if (answer.empty()) return "the validator gave no answer (" WEXAL_JSON_VALIDATOR ")";
        return answer;
    }

  private:
    int toValidator_ = -1;
    std::FILE* fromValidator_ = nullptr;
};

}  // namespace

std::string SchemaProblems(const std::string& text, const char* schema) {
    // One process per schema and test program; a forked child of a test
    // that checks a document starts its own.
    static std::map<std::string, std::unique_ptr<Validator>> validators;
    static pid_t owner = 0;
    if (owner != ::getpid()) {
        validators.clear();
        owner = ::getpid();
    }
    std::unique_ptr<Validator>& validator = validators[schema];
    if (!validator) validator = std::make_unique<Validator>(schema);
    const std::string answer = validator->Check(text);
    return answer == "ok" ? std::string() : answer;
}

}  // namespace wexal::test

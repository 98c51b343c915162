// The document access layer over a file for the commands that go through
// it, with the layer started for the session's lifetime. Without a
// password, an encrypted file is tried once with the empty user password.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "varn/dal/Document.h"

namespace Tavro::Tool {

class DalSession {
public:
    DalSession(const std::string& path, const std::optional<std::string>& password);
    ~DalSession();
    DalSession(const DalSession&) = delete;
    DalSession& operator=(const DalSession&) = delete;
    Corvane::Varn::DAL::Document& Doc() { return *doc; }
    const std::shared_ptr<Corvane::Varn::DAL::Document>& Shared() const noexcept { return doc; }

private:
    void Stop() noexcept;
    bool started = false;
    std::shared_ptr<Corvane::Varn::DAL::Document> doc;
};

// The pages command: one line per page with its boxes and rotation.
int DalPages(const std::string& file, const std::optional<std::string>& password);

}  // namespace Tavro::Tool

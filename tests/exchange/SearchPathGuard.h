// Gives a test its own server search path and puts the server's own list
// back when the test ends, so later tests in the same process see the path
// that start-up made.
#pragma once

#include "core/VellCollections.h"
#include "exchange/VellServer.h"

namespace velltest {

class SearchPathGuard {
 public:
  explicit SearchPathGuard(VellServer *server)
      : server_(server), saved_(server ? server->pathList() : nullptr) {
    if (server_) server_->setPathList(new ListOfString(0));
  }
  ~SearchPathGuard() {
    if (!server_) return;
    ListOfString *own = server_->pathList();
    server_->setPathList(saved_);
    if (own != saved_) delete own;
  }
  SearchPathGuard(const SearchPathGuard &) = delete;
  SearchPathGuard &operator=(const SearchPathGuard &) = delete;

 private:
  VellServer *server_;
  ListOfString *saved_;
};

}  // namespace velltest

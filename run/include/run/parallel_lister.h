// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Lists many sources on several threads into one result, byte for byte as
// one thread would.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "run/file_processor.h"
#include "run/source_entries.h"

namespace nestmark {

// A pass that is told which of the run's files it lists next, so that what
// it makes can be named after the file's place in the run.
// In its turn a pass that finds no descriptor free may call
// `wait_for_descriptors` (nullptr ahead of the turn: throw ListLater), which
// returns once the workers hold none, and try once more.
class IndexedPass : public FilePass {
 public:
  virtual void Prepare(size_t index,
                       const std::function<void()>* wait_for_descriptors) = 0;
  // For a file listed ahead with no listing wanted, which nothing else
  // stops: true once the file is listed in its turn instead, when the pass
  // may end the reading (none: it never is).
  const std::function<bool()>* given_up = nullptr;
};

// Lists `entries` in order to the open descriptor `result.fd` through `ctx`,
// on up to `jobs` threads (one: no worker at all; fewer when threads cannot
// be made). Workers list regular files ahead of their turn into memory, each
// assuming that the file starts outside a block comment, and hand a large
// listing to the writer in blocks as it grows, within a fixed memory budget;
// in its turn a listing is written as it is, or listed again when the file
// before really ended inside a comment. Everything else is listed in its
// turn, streaming, as one thread would: sources that are no regular files
// (never opened ahead), a listing for a line too long for the budget, files
// no worker was ready with in time, and files for which no descriptor or
// memory was free. Every thread lists through a pass of its own from
// `new_pass`, told each file's index first; the listing goes nowhere when
// `result` wants none (a view alone). `report` receives every outcome, in
// order, on the calling thread, with what the pass made of it.
// The listing alone, with the findings when watched for.
class ListingOnly final : public IndexedPass {
 public:
  explicit ListingOnly(bool watch, uint64_t stop_past = UINT64_MAX,
                       const Configuration* known = nullptr,
                       const CompileCommands* commands = nullptr)
      : pass_(watch, stop_past, known, commands) {}
  void Prepare(size_t, const std::function<void()>*) override {}
  int List(Context& ctx, FdSource& src, const std::string& path,
           ListingWriter* out) override {
    return pass_.List(ctx, src, path, out);
  }
  void Finish(FileOutcome& outcome) override { pass_.Finish(outcome); }

 private:
  ListingPass pass_;
};

using PassMaker = std::function<std::unique_ptr<IndexedPass>()>;
void ListInParallel(Context& ctx, const SourceEntries& entries,
                    const ListingResult& result, int jobs,
                    const PassMaker& new_pass,
                    const std::function<void(FileOutcome&)>& report);

// A pass whose every file makes a `Product` besides its listing (a page, a
// JSON line), for the report to take in order with the file's outcome.
template <class Product>
class ProductPass : public IndexedPass {
 public:
  // After List, on the same thread, with a failed read already in
  // `outcome`: the findings and the product.
  virtual void Finish(FileOutcome& outcome, Product& product) = 0;

 private:
  struct Carried final : FileProduct {
    Product value;
  };
  template <class P>
  friend void ListInParallel(
      Context&, const SourceEntries&, const ListingResult&, int,
      const std::function<std::unique_ptr<ProductPass<P>>()>&,
      const std::function<void(FileOutcome&, P*)>&);
  void Finish(FileOutcome& outcome) final {
    auto carried = std::make_unique<Carried>();
    Finish(outcome, carried->value);
    outcome.product = std::move(carried);
  }
};

// ListInParallel with a product from each file's pass: `report` receives
// it with the outcome, or nullptr when no pass made one (a source that
// could not be opened, a step that is an error).
template <class Product>
void ListInParallel(
    Context& ctx, const SourceEntries& entries, const ListingResult& result,
    int jobs,
    const std::function<std::unique_ptr<ProductPass<Product>>()>& new_pass,
    const std::function<void(FileOutcome&, Product*)>& report) {
  using Carried = typename ProductPass<Product>::Carried;
  ListInParallel(
      ctx, entries, result, jobs,
      [&]() -> std::unique_ptr<IndexedPass> { return new_pass(); },
      [&](FileOutcome& outcome) {
        // Every pass of this run is a ProductPass<Product>: what it carries
        // is a Carried, and nothing else sets a product.
        auto* carried = static_cast<Carried*>(outcome.product.get());
        report(outcome, carried ? &carried->value : nullptr);
      });
}

// The number of processors this process may run on.
int AvailableProcessors();

}  // namespace nestmark

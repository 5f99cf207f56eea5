// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Test helper: the listing of bytes in memory, with any other sinks of the
// event stream looking on, and no file on either side.
#pragma once

#include <string>
#include <string_view>

#include "engine/byte_source.h"
#include "engine/context.h"
#include "engine/events.h"
#include "engine/listing_sink.h"
#include "engine/listing_writer.h"
#include "engine/run.h"

namespace nestmark::testing {

// Lists `source` as `path` through `ctx`, fanning the stream out to the
// listing first and then to `also`, in order; returns the listing.
template <EventSink... Also>
std::string ListInMemory(Context& ctx, std::string_view source,
                         std::string_view path, Also&... also) {
  std::string buffer;
  ListingWriter writer(-1, FlushMode::kMemory, ctx.Options(), buffer);
  ListingSink listing(writer);
  MemorySource src(source);
  Fanout<ListingSink, Also...> all(listing, also...);
  ctx.List(src, path, all);  // memory never fails to read
  return std::string(writer.bytes());
}

// The same from a fresh context with `options`.
template <EventSink... Also>
std::string ListInMemory(std::string_view source, std::string_view path,
                         const ProcessOptions& options = {}, Also&... also) {
  Context ctx(options);
  return ListInMemory(ctx, source, path, also...);
}

}  // namespace nestmark::testing

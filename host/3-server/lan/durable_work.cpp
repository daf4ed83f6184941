// One durable write of the state file and the journal: prepared under the lock, written by one writer, then settled.
#include "lan/lan_state.hpp"

#include <algorithm>
#include <iostream>

#include "lan/lan_state_detail.hpp"
#include "platform/files.hpp"

namespace ovelune::lan {

using state_detail::append_applied_and_revision;
using state_detail::journal_line;

namespace {

std::optional<std::filesystem::path> journal_path(const LanState& state) {
  const auto path = state_file_path(state);
  if (!path) return std::nullopt;
  return path->parent_path() / std::string(k_journal_file_name);
}

}  // namespace

DurableWork prepare_durable_work(LanState& state) {
  Durability& d = state.durability;
  DurableWork work;
  work.covered = state.state_changes;
  const auto path = state_file_path(state);
  if (!path) {
    // Nowhere to write: changes count as written, as when the state file's failures were ignored.
    d.journal_tail.clear();
    d.journal_rewrite = d.state_dirty = false;
    return work;
  }
  if (d.loaded_folder != path->parent_path()) {
    // A new folder (the snapshot named another package): everything goes there whole.
    d.loaded_folder = path->parent_path();
    d.journal_rewrite = d.state_dirty = true;
  }
  if (d.journal_rewrite) {
    std::string text;
    append_applied_and_revision(text, state);
    text += "}\n";
    for (const PendingChange& pending : state.queue) text += journal_line(pending.mutation, pending.revision);
    work.journal_whole = true;
    work.journal_text = std::move(text);
    d.journal_tail.clear();
    d.journal_rewrite = false;
  } else if (!d.journal_tail.empty()) {
    work.journal_text = std::exchange(d.journal_tail, {});
  }
  if (work.journal_whole || !work.journal_text.empty()) work.journal_path = journal_path(state);
  if (d.state_dirty) {
    work.state_path = path;
    work.state_text = state_file_text(state);
    d.state_dirty = false;
  }
  return work;
}

struct DurableFiles::Impl {
  std::unique_ptr<platform::FileReplacer> state;
  std::unique_ptr<platform::FileReplacer> journal;
  std::unique_ptr<platform::FileAppender> appender;
};

DurableFiles::DurableFiles() : impl_(std::make_unique<Impl>()) {}
DurableFiles::~DurableFiles() = default;

Statut DurableFiles::write(const DurableWork& work) {
  Impl& f = *impl_;
  bool appended = false;
  if (work.journal_path) {
    if (!f.appender || f.appender->path() != *work.journal_path) {
      f.appender = std::make_unique<platform::FileAppender>(*work.journal_path);
    }
    if (work.journal_whole) {
      // Nobody holds the replaced file open, so that it can be overwritten next time.
      f.appender->close();
      if (!f.journal || f.journal->path() != *work.journal_path) {
        f.journal = std::make_unique<platform::FileReplacer>(*work.journal_path);
      }
      if (Statut replaced = f.journal->replace(work.journal_text); !replaced) return replaced;
    } else {
      if (Statut added = f.appender->append(work.journal_text); !added) return added;
      appended = true;
    }
  }
  if (work.state_path) {
    if (!f.state || f.state->path() != *work.state_path) {
      f.state = std::make_unique<platform::FileReplacer>(*work.state_path);
    }
    if (Statut replaced = f.state->replace(work.state_text); !replaced) {
      // The changes of this write are all taken back: their lines must not come back at a restart.
      if (appended) (void)f.appender->take_back_last();
      return replaced;
    }
  }
  return Rien{};
}

void DurableFiles::settle() {
  if (impl_->state) impl_->state->settle();
  if (impl_->journal) impl_->journal->settle();
}

std::uint64_t finish_durable_work(LanState& state, const DurableWork& work, const Statut& outcome) {
  Durability& d = state.durability;
  if (outcome) {
    d.durable = std::max(d.durable, work.covered);
    std::erase_if(d.undo, [&](const auto& entry) { return entry.first <= work.covered; });
    d.error.clear();
    return 0;
  }
  // Later changes may build on earlier ones: all of them go, latest first, and are refused.
  for (auto it = d.undo.rbegin(); it != d.undo.rend(); ++it) it->second(state);
  d.undo.clear();
  const std::uint64_t last = state.state_changes;
  d.durable = last;
  d.failure = outcome.erreur();
  d.error = storage_failure_message(d.failure, "modification");
  // What is on disk is put back in line with memory at the next write.
  d.journal_tail.clear();
  d.journal_rewrite = d.state_dirty = true;
  // The next snapshot is applied in full, over tables rebuilt without the changes taken back.
  state.snapshot_memo.reset();
  state.tables_changed();
  state.tombstones_changed();
  std::cerr << d.error << " (" << outcome.erreur() << ")\n";
  return last;
}

}  // namespace ovelune::lan

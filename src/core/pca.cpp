/*
 * Keeps one process-wide ComponentPrompt pointer in an atomic, so setting and reading it never
 * form a data race.
 */
#include "core/pca.h"

#include <atomic>

namespace tessavo {

namespace {
std::atomic<ComponentPrompt*> gComponentPrompt{nullptr};
}  // namespace

void SetComponentPrompt(ComponentPrompt* prompt) { gComponentPrompt.store(prompt); }
ComponentPrompt* GetComponentPrompt() { return gComponentPrompt.load(); }

}  // namespace tessavo

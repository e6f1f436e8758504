/*
 * Keeps one process-wide seam set, which InstallSeams overwrites by assignment.
 */
#include "platform/platform.h"

namespace hlx::platform {

namespace {
Platform g_seams;
}  // namespace

Platform& Seams() { return g_seams; }

void InstallSeams(const Platform& seams) { g_seams = seams; }

}  // namespace hlx::platform

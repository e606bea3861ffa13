/*
 * Turns a compiled program into callable machine code: an emitter fills an asmjit compiler,
 * finalize makes the bytes, MapCode puts them into pages of their own, and the entry labels become
 * function pointers into those pages. The StepCode or TangentCode returned owns the pages and
 * unmaps them when destroyed, so no entry pointer may be used after that. When finalize or the
 * mapping fails, the caller gets null. Without the JIT the generators return null too.
 */
#include "formula/jit.h"

#if defined(TARVOL_JIT) && defined(__x86_64__)

#include <sys/mman.h>
#include <unistd.h>

#include "formula/jitemit.h"

namespace jit {
namespace {

using namespace asmjit;

// Pages for generated code: written while read-write, then read-execute for good.
void* MapCode(CodeHolder& code, size_t& size) {
  // Flattening fixes the layout of the sections, which codeSize and the label offsets rely on
  // later.
  if (code.flatten() || code.resolveUnresolvedLinks()) return nullptr;
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  // Rounded up to whole pages: with pages of 4096 bytes, 5000 bytes of code take 8192.
  size = (code.codeSize() + page - 1) / page * page;
  void* mem = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return nullptr;
  // The order matters: relocation needs the address mmap gave, and the copy needs the pages still
  // writable, so mprotect comes last.
  if (code.relocateToBase(uint64_t(uintptr_t(mem))) ||
      code.copyFlattenedData(mem, size, CopySectionFlags::kPadTargetBuffer) ||
      mprotect(mem, size, PROT_READ | PROT_EXEC) != 0) {
    munmap(mem, size);
    return nullptr;
  }
  __builtin___clear_cache(static_cast<char*>(mem), static_cast<char*>(mem) + size);
  return mem;
}

}  // namespace

bool Built() { return true; }

LaneIsa LaneIsaHere() { return isa::Best(); }

void LimitLaneIsa(LaneIsa limit) { isa::Limit(limit); }

std::unique_ptr<StepCode> StepCode::Generate(const compiled::Program& program, const int* bind,
                                             bool flow, int lanes) {
  const Scheme scheme = flow ? Scheme::kEuler : Scheme::kMap;
  return Generate(program, bind, scheme, scheme, lanes);
}

std::unique_ptr<StepCode> StepCode::Generate(const compiled::Program& program, const int* bind,
                                             Scheme scalar, Scheme laneScheme, int lanes) {
  const bool flow = laneScheme == Scheme::kEuler;
  CodeHolder code;
  if (code.init(Environment::host())) return nullptr;
  x86::Compiler cc(&code);
  // Lane code exists for exactly 16 lanes; with another count lanes() stays null and just the
  // scalar step is made.
  const LaneIsa isa = lanes == 16 && LanesVectorize(program)
                         ? LaneIsaHere()
                         : LaneIsa::kNone;
  // The FMA comes with the AVX2 lane code (and its cap).
  const Label step = EmitScalarStep(cc, program, bind, scalar, LaneIsaHere() >= LaneIsa::kAvx2);
  std::unique_ptr<StepCode> s(new StepCode);
  Label laneEntry;
  if (isa != LaneIsa::kNone) {
    // Allocated before emission because the lane code holds the addresses of these records; the
    // StepCode keeps them as long as the pages.
    s->laneCalls_.reset(new LaneCall[program.Code().size() + 1]);
    laneEntry = EmitLaneStep(cc, program, bind, flow, isa, s->laneCalls_.get());
  }
  if (cc.finalize()) return nullptr;
  s->pages_ = MapCode(code, s->size_);
  // MapCode has already unmapped on failure, and a null pages_ keeps the destructor from unmapping
  // again.
  if (!s->pages_) return nullptr;
  char* base = static_cast<char*>(s->pages_);
  s->step_ = reinterpret_cast<StepFn>(base + code.labelOffsetFromBase(step));
  if (isa != LaneIsa::kNone) {
    s->lanes_ = reinterpret_cast<LaneFn>(base + code.labelOffsetFromBase(laneEntry));
    s->laneIsa_ = isa;
  }
  return s;
}

StepCode::~StepCode() {
  if (pages_) munmap(pages_, size_);
}

std::unique_ptr<TangentCode> TangentCode::Generate(const compiled::Program& program,
                                                   const int* bind, Scheme scheme,
                                                   int directions, int seedCell) {
  CodeHolder code;
  if (code.init(Environment::host())) return nullptr;
  x86::Compiler cc(&code);
  const Label entry = EmitTangentStep(cc, program, bind, scheme, directions, seedCell,
                                      LaneIsaHere() >= LaneIsa::kAvx2);
  if (cc.finalize()) return nullptr;
  std::unique_ptr<TangentCode> t(new TangentCode);
  t->pages_ = MapCode(code, t->size_);
  if (!t->pages_) return nullptr;
  t->step_ = reinterpret_cast<TangentFn>(static_cast<char*>(t->pages_) +
                                         code.labelOffsetFromBase(entry));
  return t;
}

TangentCode::~TangentCode() {
  if (pages_) munmap(pages_, size_);
}

}  // namespace jit

#else  // no JIT in this build

namespace jit {
bool Built() { return false; }
LaneIsa LaneIsaHere() { return LaneIsa::kNone; }
// The cap still goes to isa::Limit, since isa::Best serves more than generated code.
void LimitLaneIsa(LaneIsa limit) { isa::Limit(limit); }
std::unique_ptr<StepCode> StepCode::Generate(const compiled::Program&, const int*, bool, int) {
  return nullptr;
}
std::unique_ptr<StepCode> StepCode::Generate(const compiled::Program&, const int*, Scheme, Scheme,
                                             int) {
  return nullptr;
}
StepCode::~StepCode() = default;
std::unique_ptr<TangentCode> TangentCode::Generate(const compiled::Program&, const int*, Scheme,
                                                   int, int) {
  return nullptr;
}
TangentCode::~TangentCode() = default;
}  // namespace jit

#endif

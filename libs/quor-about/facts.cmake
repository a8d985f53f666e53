# Writes the build facts header: the source revision and whether it had uncommitted changes, when it was
# committed, and when this was run. Run by the build whenever git's index or HEAD moves; the header is only
# replaced when its text changes. Inputs: SOURCE_DIR, OUT, SUITE_VERSION, RELEASE, BUILD_NUMBER, TARGET,
# PROFILE.
set(commit "")
set(commit_date "")
set(modified false)
set(git_state "")
if(EXISTS "${SOURCE_DIR}/.release-commit")
  # A release archive carries its revision in this file (commit id, then commit date), and no git folder.
  file(STRINGS "${SOURCE_DIR}/.release-commit" rc LIMIT_COUNT 2)
  list(LENGTH rc n)
  if(n GREATER 0)
    list(GET rc 0 commit)
  endif()
  if(n GREATER 1)
    list(GET rc 1 commit_date)
  endif()
  set(modified true)
  set(git_state "modified, from .release-commit")
else()
  execute_process(COMMAND git rev-parse --short=8 HEAD WORKING_DIRECTORY "${SOURCE_DIR}"
                  OUTPUT_VARIABLE commit ERROR_VARIABLE git_error RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    string(STRIP "${git_error}" git_error)
    set(commit "")
    set(git_state "git failed: ${git_error}")
  else()
    execute_process(COMMAND git log -1 --format=%cI WORKING_DIRECTORY "${SOURCE_DIR}"
                    OUTPUT_VARIABLE commit_date OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND git status --porcelain --untracked-files=no WORKING_DIRECTORY "${SOURCE_DIR}"
                    OUTPUT_VARIABLE dirty OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(dirty STREQUAL "")
      set(git_state "clean, from git")
    else()
      set(modified true)
      set(git_state "modified, from git")
    endif()
  endif()
endif()
string(TIMESTAMP built "%Y-%m-%dT%H:%M:%SZ" UTC)

function(quoted out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()
foreach(v SUITE_VERSION RELEASE BUILD_NUMBER TARGET PROFILE commit commit_date git_state built)
  quoted(q_${v} "${${v}}")
endforeach()
set(text "// Written by the build (libs/quor-about/facts.cmake); not kept in the sources.
#pragma once
namespace quor::about::facts {
inline constexpr const char* kSuiteVersion = ${q_SUITE_VERSION};
inline constexpr const char* kRelease = ${q_RELEASE};
inline constexpr const char* kBuild = ${q_BUILD_NUMBER};
inline constexpr const char* kCommit = ${q_commit};
inline constexpr const char* kCommitDate = ${q_commit_date};
inline constexpr bool kModified = ${modified};
inline constexpr const char* kGitState = ${q_git_state};
inline constexpr const char* kBuilt = ${q_built};
inline constexpr const char* kTarget = ${q_TARGET};
inline constexpr const char* kProfile = ${q_PROFILE};
}  // namespace quor::about::facts
")
file(WRITE "${OUT}.new" "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.new" "${OUT}")
file(REMOVE "${OUT}.new")

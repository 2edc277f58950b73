# Runs before CPack packs: refuses a build made with PELVOR_TEST_HOOKS, whose
# program may log in through a library the environment names.
if(CPACK_PELVOR_TEST_HOOKS)
  message(FATAL_ERROR "This build has PELVOR_TEST_HOOKS on: configure the package build with "
                      "-DPELVOR_TESTS=OFF -DPELVOR_TEST_HOOKS=OFF (scripts/package.sh does)")
endif()

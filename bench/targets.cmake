# The benchmark programs; bench/run.sh builds and runs them. They land in <build>/bench/.
add_library(tolmarsh_bench_support STATIC BenchSupport.cpp BenchBatchHost.cpp)
target_link_libraries(tolmarsh_bench_support PUBLIC tolmarsh_core)

foreach(_bench load run runner-mem mktree stall ledger accounts)
  string(REPLACE "-" "_" _source ${_bench})
  add_executable(tolmarsh-bench-${_bench} bench_${_source}.cpp)
  target_link_libraries(tolmarsh-bench-${_bench} PRIVATE tolmarsh_bench_support)
  set_target_properties(tolmarsh-bench-${_bench} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endforeach()

# Everything bench/run.sh needs, in one target.
add_custom_target(tolmarsh-bench DEPENDS tolmarsh-bench-load tolmarsh-bench-run tolmarsh-bench-runner-mem
                                         tolmarsh-bench-mktree tolmarsh-bench-stall
                                         tolmarsh-bench-ledger tolmarsh-bench-accounts)
if(TARGET sqlplus AND TARGET standin-admin)
  add_dependencies(tolmarsh-bench sqlplus standin-admin)
endif()

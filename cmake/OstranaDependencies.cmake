# Every outside library comes from Debian's packages (scripts/setup.sh installs them).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(fmt 9 REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(HDF5 REQUIRED COMPONENTS C)
find_package(yaml-cpp REQUIRED)
find_package(cxxopts REQUIRED)
find_package(Eigen3 3.4 REQUIRED NO_MODULE)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
# The network library's transport, and the HMAC and base64 of its tokens.
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
if(OSTRANA_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # Tests compare against independent readers written in Python (NumPy).
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # The network tests run a TLS server of their own.
  find_package(OpenSSL REQUIRED COMPONENTS Crypto SSL)
endif()
if(OSTRANA_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
# The Python module: SWIG 4 and Debian's python3 with NumPy (scripts/build.sh pins the
# interpreter). The test suites of the module and the benchmark of its layout link the module's
# sources into programs of their own, with the interpreter's library.
if(OSTRANA_BUILD_TESTS OR OSTRANA_BUILD_BENCHMARKS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter Development.Module Development.Embed NumPy)
else()
  find_package(Python3 REQUIRED COMPONENTS Interpreter Development.Module NumPy)
endif()
find_package(SWIG 4.0 REQUIRED COMPONENTS python)
set(UseSWIG_MODULE_VERSION 2)
include(UseSWIG)

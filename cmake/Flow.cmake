# flow_library(NAME DEPS...): a static library of every source in the current folder. With
# FLOW_UNITY_BUILD the sources compile a batch at a time: most of a file's compile time goes into
# the Qt headers, which a batch reads once.
function(flow_library name)
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
  target_link_libraries(${name} PUBLIC ${ARGN})
  target_compile_definitions(${name} PRIVATE QT_NO_KEYWORDS)
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${FLOW_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 8)
endfunction()

# flow_tests(LIBS...): one test executable per tst_<Unit>.cpp in the current folder,
# linked with the test support library and LIBS. The Qt headers most tests read are precompiled
# once per folder, where every test has the same definitions.
function(flow_tests)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  get_filename_component(_folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(_headers_from "")
  foreach(_t ${_tests})
    get_filename_component(_name ${_t} NAME_WE)
    set(_target ${_folder}_${_name})
    add_executable(${_target} ${_t})
    target_link_libraries(${_target} PRIVATE flow_testsupport ${ARGN} Qt6::Test)
    if(_headers_from)
      target_precompile_headers(${_target} REUSE_FROM ${_headers_from})
    else()
      target_precompile_headers(${_target} PRIVATE
        <QApplication> <QComboBox> <QDir> <QFile> <QLabel> <QLineEdit> <QProcess> <QPushButton>
        <QSignalSpy> <QTemporaryDir> <QTest> <QTimer> <QWidget>)
      set(_headers_from ${_target})
    endif()
    # The code under test is the libraries', optimised; the test itself compiles a third faster
    # unoptimised.
    if(NOT MSVC)
      target_compile_options(${_target} PRIVATE -O0)
    endif()
    add_test(NAME ${_folder}/${_name} COMMAND ${_target})
    set_tests_properties(${_folder}/${_name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;FLOW_BIN_DIR=${FLOW_BIN_DIR};FLOW_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
      TIMEOUT 300)
  endforeach()
endfunction()

# Precompiled headers for the targets whose files spend most of their compile time reading
# the same large library headers: Qt's in the console and its tests, CLI11's and
# nlohmann-json's in nuvctl. A file gets the header as if it included it first.
#
#   nuv_precompile_qt(TARGET [Test])   Qt Widgets and Charts (and Qt Test)
#   nuv_precompile_cli(TARGET)         CLI11 and nlohmann-json
#
# ccache takes such files from its cache only with the sloppiness set in the top
# CMakeLists.txt.

function(nuv_precompile_qt target)
  set(headers <QtWidgets> <QtCharts>)
  if("Test" IN_LIST ARGN)
    list(APPEND headers <QtTest>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

function(nuv_precompile_cli target)
  target_precompile_headers(${target} PRIVATE <CLI/CLI.hpp> <nlohmann/json.hpp>)
endfunction()

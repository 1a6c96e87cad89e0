# qvtrc: the older trace format's record, its file reader and writer and its conversions to
# and from a trace in memory. No toolkit. Defined once, by modules/convert, or by the tests
# and fuzz targets in builds that leave modules/convert out (the sanitizer build).
if(NOT TARGET qvtrc)
  add_library(qvtrc STATIC
    ${CMAKE_SOURCE_DIR}/modules/convert/TTrcData.cpp
    ${CMAKE_SOURCE_DIR}/modules/convert/TTrcDataSor.cpp)
  target_include_directories(qvtrc PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(qvtrc PUBLIC qvcalc qvcore)
endif()

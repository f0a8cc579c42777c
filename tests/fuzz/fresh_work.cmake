# Empties the directories where the libFuzzer test runs put the inputs they
# find, so that every test run starts from the same corpus.
#   cmake -DWORK=<directory> -DHARNESSES=<a;b;...> -P fresh_work.cmake
file(REMOVE_RECURSE ${WORK})
foreach(harness ${HARNESSES})
  file(MAKE_DIRECTORY ${WORK}/${harness})
endforeach()

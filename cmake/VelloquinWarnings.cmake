# Warnings every target of ours is built with.
function(vq_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Werror=unused-result)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
endfunction()

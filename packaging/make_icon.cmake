# Draws the application icon from the game's own art: the first character, flying, on a
# round patch of night sky with a star. Run with -DCHARACTER=<svg> -DOUT=<svg>.
file(READ "${CHARACTER}" character)
string(FIND "${character}" ">" tag_end)
string(SUBSTRING "${character}" 0 ${tag_end} root_tag)
math(EXPR body_start "${tag_end} + 1")
string(SUBSTRING "${character}" ${body_start} -1 body)
string(REGEX MATCH "viewBox=\"[^\"]*\"" view_box "${root_tag}")
file(WRITE "${OUT}" "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">
<defs>
  <radialGradient id=\"sky\" cx=\"50%\" cy=\"38%\" r=\"70%\">
    <stop offset=\"0\" stop-color=\"#4a5a9a\"/><stop offset=\"1\" stop-color=\"#1e2a3b\"/>
  </radialGradient>
</defs>
<rect x=\"10\" y=\"10\" width=\"236\" height=\"236\" rx=\"60\" fill=\"url(#sky)\" stroke=\"#2b2040\" stroke-width=\"8\"/>
<path transform=\"translate(178 30) scale(2.4)\" d=\"M12,2 Q13.2,10.8 22,12 Q13.2,13.2 12,22 Q10.8,13.2 2,12 Q10.8,10.8 12,2 Z\" fill=\"#fffbe0\"/>
<path transform=\"translate(36 168) scale(1.3)\" d=\"M12,2 Q13.2,10.8 22,12 Q13.2,13.2 12,22 Q10.8,13.2 2,12 Q10.8,10.8 12,2 Z\" fill=\"#fffbe0\" opacity=\"0.8\"/>
<svg x=\"24\" y=\"28\" width=\"208\" height=\"208\" ${view_box}>${body}
</svg>
")

-- Links for the site's pages: a link from one document to another (.md)
-- leads to its page (.html; README.md's is index.html), and one to the
-- homepage's own address leads
-- within the site, wherever it is served.  The page's metadata gives the
-- homepage (home) and the way from the page to the site's top (root).
local home, root = "", ""

local function read(meta)
	home = pandoc.utils.stringify(meta.home or "")
	root = pandoc.utils.stringify(meta.root or "")
end

local function link(el)
	local t = el.target
	if home ~= "" and t:sub(1, #home) == home then
		t = root .. t:sub(#home + 1)
		if t == "" then
			t = "./"
		end
	elseif not t:match("^%a[%w+.-]*:") then
		t = t:gsub("README%.md", "index.md"):gsub("%.md$", ".html"):gsub("%.md#", ".html#")
	end
	el.target = t
	return el
end

return { { Meta = read }, { Link = link } }

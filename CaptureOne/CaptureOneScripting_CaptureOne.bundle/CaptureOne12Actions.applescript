-- Handlers that Shotwright calls in Capture One 12, each by name through a handler-call
-- Apple event. The names, the order of the arguments and the shape of each result are what
-- the caller reads; keep them when changing a body.

on currentDocument()
	tell application id "com.phaseone.captureone12"
		return name of current document
	end tell
end currentDocument

on favoritesList()
	set theNames to {}
	tell application id "com.phaseone.captureone12"
		tell current document
			repeat with theCollection in (every collection whose kind is favorite)
				set end of theNames to (name of theCollection)
			end repeat
		end tell
	end tell
	return theNames
end favoritesList

-- {name, kind code, folder or missing value, rules or missing value, variant count}
on collectionInfo(collectionName)
	tell application id "com.phaseone.captureone12"
		tell current document
			set theCollection to first collection whose name is collectionName
			set theFolder to missing value
			set theRules to missing value
			try
				set theFolder to folder of theCollection
			end try
			try
				set theRules to rules of theCollection
			end try
			set theKind to kind of theCollection
			set theCount to count of variants of theCollection
			set theName to name of theCollection
		end tell
	end tell
	return {theName, my kindCode(theKind), theFolder, theRules, theCount}
end collectionInfo

on kindCode(theKind)
	tell application id "com.phaseone.captureone12"
		if theKind is album then return "CCal"
		if theKind is catalog folder then return "CCff"
		if theKind is favorite then return "CCfv"
		if theKind is group then return "CCgp"
		if theKind is project then return "CCpj"
		if theKind is smart album then return "CCsm"
	end tell
	return ""
end kindCode

-- The names of the variants of a collection, in Capture One's order.
on variatsIn(collectionName)
	set theNames to {}
	tell application id "com.phaseone.captureone12"
		tell current document
			set theCollection to first collection whose name is collectionName
			repeat with theVariant in (every variant of theCollection)
				set end of theNames to (name of theVariant)
			end repeat
		end tell
	end tell
	return theNames
end variatsIn

-- Makes the folder of the favourite with this name the capture folder.
on setCapture(theName)
	tell application id "com.phaseone.captureone12"
		tell current document
			set theFavorite to first collection whose name is theName and kind is favorite
			set captures to (folder of theFavorite)
			return name of theFavorite
		end tell
	end tell
end setCapture

on getCapture()
	tell application id "com.phaseone.captureone12"
		tell current document
			return POSIX path of (captures as alias)
		end tell
	end tell
end getCapture

-- One folder and one favourite per name, inside the capture folder; the names made, joined.
on makeDirsAndFaves(dirNames, shouldSetCapture)
	tell application id "com.phaseone.captureone12"
		tell current document
			set theRoot to POSIX path of (captures as alias)
		end tell
	end tell
	set theMade to {}
	repeat with theItem in dirNames
		set theName to theItem as text
		-- a name is one folder inside the capture folder, never a path
		if theName is "" or theName is "." or theName is ".." or theName contains "/" then
			error "Invalid folder name: " & theName
		end if
		set thePath to theRoot & theName
		do shell script "mkdir -p " & quoted form of thePath
		tell application id "com.phaseone.captureone12"
			tell current document
				make new collection with properties {kind:favorite, name:theName, folder:(POSIX file thePath)}
			end tell
		end tell
		set end of theMade to theName
	end repeat
	if shouldSetCapture and (count of theMade) > 0 then
		my setCapture(item 1 of theMade)
	end if
	set savedDelimiters to AppleScript's text item delimiters
	set AppleScript's text item delimiters to ", "
	set theSummary to theMade as text
	set AppleScript's text item delimiters to savedDelimiters
	return theSummary
end makeDirsAndFaves

-- {capture format, capture name}
on getCaptureName()
	tell application id "com.phaseone.captureone12"
		tell current document
			return {capture name format, capture name}
		end tell
	end tell
end getCaptureName

-- Either argument may be missing value, which leaves that setting as it is.
on setCaptureName(theFormat, theName)
	tell application id "com.phaseone.captureone12"
		tell current document
			if theFormat is not missing value then set capture name format to theFormat
			if theName is not missing value then set capture name to theName
		end tell
	end tell
	return my getCaptureName()
end setCaptureName

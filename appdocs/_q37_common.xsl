<?xml version="1.0" encoding="utf-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
	<xsl:output method="html" encoding="utf-8" />
	<xsl:template match="/">
		<html><head><title><xsl:value-of select="*/@title" /><xsl:value-of select="*/@name" /></title>
		<link rel="stylesheet" href="_q37_common.css" type="text/css" /></head>
		<body><h2><xsl:value-of select="*/@name" /></h2><p><xsl:value-of select="*/digest" /></p>
		<div class="bodytext"><xsl:value-of select="*/description" /></div></body></html>
	</xsl:template>
</xsl:stylesheet>

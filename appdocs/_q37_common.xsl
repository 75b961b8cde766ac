<?xml version="1.0" encoding="utf-8"?>
<!-- A vignette or a tutorial chapter as HTML: its title, its header and the
     marked-up text of its body. Pages live two folders below "docs"
     ("vignettes/intro", "refpages/kro-ref"), which the links take into
     account. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
	<xsl:output method="html" encoding="utf-8" />

	<xsl:template match="/*">
		<html><head>
			<title><xsl:choose>
				<xsl:when test="string(@title)"><xsl:value-of select="@title" /></xsl:when>
				<xsl:otherwise><xsl:value-of select="@name" /></xsl:otherwise>
			</xsl:choose></title>
			<link rel="stylesheet" href="../../_q37_common.css" type="text/css" />
		</head>
		<body class="vignette">
			<xsl:apply-templates select="header | bodytext" />
		</body></html>
	</xsl:template>

	<xsl:template match="header"><h1><xsl:apply-templates /></h1></xsl:template>
	<xsl:template match="header2"><div class="header2"><xsl:apply-templates /></div></xsl:template>
	<xsl:template match="bodytext"><div class="bodytext"><xsl:apply-templates /></div></xsl:template>
	<xsl:template match="p"><p><xsl:apply-templates /></p></xsl:template>
	<xsl:template match="br"><br /></xsl:template>
	<xsl:template match="b"><b><xsl:apply-templates /></b></xsl:template>
	<xsl:template match="i"><i><xsl:apply-templates /></i></xsl:template>
	<xsl:template match="ul"><ul><xsl:apply-templates /></ul></xsl:template>
	<xsl:template match="li"><li><xsl:apply-templates /></li></xsl:template>
	<xsl:template match="table"><table class="keys"><xsl:apply-templates /></table></xsl:template>
	<xsl:template match="tr"><tr><xsl:apply-templates /></tr></xsl:template>
	<xsl:template match="td"><td><xsl:apply-templates /></td></xsl:template>
	<xsl:template match="o | m | at | k"><span class="{local-name()}"><xsl:apply-templates /></span></xsl:template>
	<xsl:template match="link[@type = 'refpage']"><a href="../../refpages/kro-ref/{@name}.kroref.xml"><xsl:apply-templates /></a></xsl:template>
	<xsl:template match="link[@type = 'vignette']"><a href="../{@module}/{@name}.krovig.xml"><xsl:apply-templates /></a></xsl:template>
	<xsl:template match="link"><xsl:apply-templates /></xsl:template>
</xsl:stylesheet>
